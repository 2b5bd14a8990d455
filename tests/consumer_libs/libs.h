/* The functions of the two libraries, which reach their embeds. */
#include <stddef.h>

#ifdef __GNUC__
#define LIBS_API __attribute__((visibility("default")))
#else
#define LIBS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

LIBS_API unsigned alpha_first(void);
LIBS_API size_t alpha_size(void);
LIBS_API unsigned beta_first(void);
LIBS_API size_t beta_size(void);

#ifdef __cplusplus
}
#endif
