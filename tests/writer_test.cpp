// The array writer in-process, on temporary and in-memory streams.
#include "array_writer.h"
#include "line_groups.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

struct Converted {
    std::string text;
    std::int64_t count;
};

// Makes the array text of src with the writer's three calls (header, bytes,
// trailer) on a destination that already holds `before` bytes, and returns
// what follows them.
Converted write_array(const std::string &src, std::size_t before = 0)
{
    std::FILE *in = std::tmpfile();
    EXPECT_NE(in, nullptr);
    std::fwrite(src.data(), 1, src.size(), in);
    std::rewind(in);

    char *mem = nullptr;
    std::size_t len = 0;
    std::FILE *out = open_memstream(&mem, &len);
    EXPECT_NE(out, nullptr);
    std::fwrite(std::string(before, '-').data(), 1, before, out);

    emit_header(out);
    Converted c{{}, emit_bytes(in, out)};
    emit_trailer(out);
    EXPECT_EQ(std::ferror(out), 0);
    EXPECT_EQ(std::fclose(out), 0);
    EXPECT_EQ(std::ferror(in), 0);
    std::fclose(in);
    EXPECT_GE(len, before);
    c.text.assign(mem + before, len - before);
    std::free(mem);
    return c;
}

std::size_t count_of(const std::string &text, const std::string &piece)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        n++;
    }
    return n;
}

// The writers of the vector units that this test's writer was built with,
// widest first, for the units whose feature the processor has. The builtin
// takes its feature only as a literal, and exists only where the compiler
// builds such a unit.
std::vector<group_writer> runnable_units()
{
    std::vector<group_writer> units;
#if HEXLOOM_UNIT_AVX2
    if (__builtin_cpu_supports("avx2")) {
        units.push_back(avx2_group_writer());
    }
#endif
#if HEXLOOM_UNIT_SSSE3
    if (__builtin_cpu_supports("ssse3")) {
        units.push_back(ssse3_group_writer());
    }
#endif
    return units;
}

// Every case runs here. A writer with one unit alone is there to test that
// unit: where the processor cannot run it, each case is skipped, not run on
// the portable loop and passed.
struct Writer : ::testing::Test {
    void SetUp() override
    {
        if (HEXLOOM_ONE_UNIT && runnable_units().empty()) {
            GTEST_SKIP() << "the processor lacks this writer's vector unit";
        }
    }
};

TEST_F(Writer, UsesTheWidestVectorUnitThatTheProcessorRuns)
{
    const std::vector<group_writer> units = runnable_units();
    const group_writer expected = units.empty() ? nullptr : units.front();
    EXPECT_EQ(find_group_writer(), expected);
    for (group_writer unit : units) {
        EXPECT_NE(unit, nullptr);
    }
}

TEST_F(Writer, EmptySourceIsHeaderThenTrailer)
{
    Converted c = write_array("");
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.text, std::string("\t unsigned char bin_data[] = {\n\t};\n"));
    EXPECT_EQ(c.text.size(), 35u);
}

TEST_F(Writer, WorkedExample)
{
    Converted c = write_array("abc");
    EXPECT_EQ(c.count, 3);
    EXPECT_EQ(
        c.text,
        std::string("\t unsigned char bin_data[] = {\r\n\t\t'\\x61', '\\x62', '\\x63', \n\t};\n"));
    EXPECT_EQ(c.text.size(), 63u);
}

TEST_F(Writer, LineBreakBeforeEverySixthItem)
{
    // Six bytes fill exactly one line; the seventh opens a second one.
    EXPECT_EQ(write_array("\x01\x02\x03\x04\x05\x06").text,
              "\t unsigned char bin_data[] = {\r\n\t\t"
              "'\\x01', '\\x02', '\\x03', '\\x04', '\\x05', '\\x06', \n\t};\n");
    EXPECT_EQ(write_array(std::string(6, 'x')).text.size(), 87u);
    EXPECT_EQ(write_array("\x01\x02\x03\x04\x05\x06\x07").text,
              "\t unsigned char bin_data[] = {\r\n\t\t"
              "'\\x01', '\\x02', '\\x03', '\\x04', '\\x05', '\\x06', \r\n\t\t"
              "'\\x07', \n\t};\n");
    EXPECT_EQ(write_array(std::string(7, 'x')).text.size(), 99u);
}

TEST_F(Writer, BlockBoundaryAddsNoLineBreak)
{
    // Byte 512 opens the second read but is the third item of line 85.
    const std::string src = random_bytes(513, 1);
    const std::string text = write_array(src).text;
    EXPECT_EQ(count_of(text, "\r\n\t\t"), 86u);
    const std::size_t last = text.rfind("\r\n\t\t");
    EXPECT_EQ(text.size() - last, 4 + 3 * 8 + 5u);
    EXPECT_EQ(text, reference_array(src));
}

TEST_F(Writer, EveryByteValueIsAnOrdinaryItem)
{
    std::string src;
    for (int b = 0; b < 256; b++) {
        src += static_cast<char>(b);
    }
    Converted c = write_array(src);
    EXPECT_EQ(c.count, 256);
    EXPECT_EQ(c.text, reference_array(src));
    // Line ends, ^Z and NUL in the data neither end nor split it, and high
    // bytes are not sign-extended.
    const char *items[] = {"'\\x00', '\\x01', ", "'\\x09', '\\x0a', '\\x0b', ",
                           "'\\x0c', '\\x0d', ", "'\\x1a', ",
                           "'\\x7f', '\\x80', ", "'\\xfe', '\\xff', \n\t};\n"};
    for (const char *item : items) {
        EXPECT_NE(c.text.find(item), std::string::npos) << item;
    }
}

TEST_F(Writer, MatchesReferenceAndSizeFormulaAcrossSizes)
{
    // Sizes up to two groups of the widest vector unit, around the block
    // length and its multiples, then a spread of others; the fast paths must
    // never change a byte.
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 100; n++) {
        sizes.push_back(n);
    }
    for (std::size_t k = 1; k <= 7; k++) {
        for (int d = -7; d <= 7; d++) {
            sizes.push_back(k * 512 + d);
            sizes.push_back(k * 3072 + d);
        }
    }
    std::mt19937 gen(42);
    for (int i = 0; i < 150; i++) {
        sizes.push_back(gen() % 70000);
    }
    for (std::size_t n : sizes) {
        const std::string src = random_bytes(n, static_cast<unsigned>(n));
        Converted c = write_array(src);
        ASSERT_EQ(c.count, static_cast<std::int64_t>(n));
        ASSERT_EQ(c.text.size(), array_size(n)) << "n=" << n;
        ASSERT_EQ(c.text, reference_array(src)) << "n=" << n;
    }
}

TEST_F(Writer, TextIsTheSameWhereverTheDestinationStands)
{
    // The writes end on multiples of the writer's chunk in the destination's
    // position, so the first one is shorter by however much the destination
    // held. The offsets sit around the ends of chunks of this size.
    const std::size_t chunk = 128 * 1024;
    for (std::size_t before :
         {std::size_t{1}, chunk - 31, chunk - 30, chunk - 29, chunk, chunk + 1, 3 * chunk - 5000}) {
        const std::string src = random_bytes(50000 + before % 7, static_cast<unsigned>(before));
        Converted c = write_array(src, before);
        ASSERT_EQ(c.count, static_cast<std::int64_t>(src.size()));
        ASSERT_EQ(c.text, reference_array(src)) << "before=" << before;
    }
}

TEST_F(Writer, EveryLineButTheLastHoldsSixItems)
{
    const std::string text = write_array(random_bytes(6 * 200 + 4, 7)).text;
    const std::string head = "\t unsigned char bin_data[] = {";
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    std::size_t at = head.size();
    std::size_t lines = 0;
    while (text.compare(at, 4, "\r\n\t\t") == 0) {
        std::size_t next = text.find("\r\n\t\t", at + 4);
        std::size_t end = next == std::string::npos ? text.size() - 5 : next;
        const std::size_t items = (end - at - 4) / 8;
        EXPECT_EQ((end - at - 4) % 8, 0u);
        EXPECT_EQ(items, next == std::string::npos ? 4u : 6u) << "line " << lines;
        lines++;
        at = end;
    }
    EXPECT_EQ(lines, 201u);
    EXPECT_EQ(text.substr(at), "\n\t};\n");
}

} // namespace
