"""hexloom_embed() and hexloom_embed_files() for Bazel.

A file, or a table of files, embedded in C or C++ by hexloom-embed, as a
cc_library that a program depends on:

    load("@hexloom//bazel:hexloom.bzl", "hexloom_embed", "hexloom_embed_files")

    hexloom_embed(name = "logo", src = "assets/logo.png")
    hexloom_embed_files(name = "levels", srcs = glob(["levels/**"]), base = "levels")

    cc_binary(name = "game", srcs = ["main.c"], deps = [":logo", ":levels"])

and main.c includes "hexloom/logo.h" and "hexloom/levels.h", as with the
CMake functions. docs/build-systems.md says what each takes.
"""

load("@rules_cc//cc:defs.bzl", "cc_library")

# Bazel may compile a unit in a sandbox or on another machine, where a unit
# that reads its file by path when it is compiled (the assembler's .incbin,
# #embed) cannot be shown to see these bytes: the unit carries them as C
# text, which any compiler anywhere compiles to the same object.
_METHOD = "fragment"

# The headers that every unit and header includes, which hexloom ships.
_HEADERS = Label("//:headers")

def _run(ctx, args, inputs, outputs, what):
    """The one run of hexloom-embed of every rule here.

    The arguments go in a file, one a line (hexloom-embed's @FILE), so that
    no shell splits a path with a space and no command line grows too long.
    """
    args.use_param_file("@%s", use_always = True)
    args.set_param_file_format("multiline")
    ctx.actions.run(
        executable = ctx.executable._tool,
        arguments = [args],
        inputs = inputs,
        outputs = outputs,
        mnemonic = "HexloomEmbed",
        progress_message = "Generating %s from %s" % (outputs[0].short_path, what),
    )

def _file_args(ctx, args):
    """The file options, which hold for the files after them."""
    args.add("--method", _METHOD)
    if ctx.attr.align:
        args.add("--align", str(ctx.attr.align))
    if ctx.attr.section:
        args.add("--section", ctx.attr.section)

def _embed_impl(ctx):
    # hexloom-embed UNIT [FILE OPTION]... NAME FILE HEADER
    args = ctx.actions.args()
    args.add(ctx.outputs.unit)
    _file_args(ctx, args)
    if ctx.attr.nul:
        args.add("--nul")
    args.add(ctx.attr.symbol)
    args.add(ctx.file.src)
    args.add(ctx.outputs.header)
    _run(ctx, args, [ctx.file.src], [ctx.outputs.unit, ctx.outputs.header], ctx.file.src.basename)

def _root_path(file):
    """The file's path in its repository's tree, as an action sees it:
    external/<repository>/... for a file of another repository, whether
    the file is a source or made by the build."""
    if file.is_source:
        return file.path
    return file.path[len(file.root.path) + 1:]

def _files_impl(ctx):
    # The table's paths are the files' paths under base, a folder of this
    # package: in the action's tree, where this repository is external/<name>
    # when it is not the main one.
    base = "/".join([p for p in [ctx.label.workspace_root, ctx.label.package, ctx.attr.base] if p])
    # hexloom-embed --table NAME --base DIR UNIT HEADER [FILE OPTION]...
    #               ([--as PATH] FILE)...
    args = ctx.actions.args()
    args.add("--table", ctx.attr.symbol)
    args.add("--base", base or ".")
    args.add(ctx.outputs.unit)
    args.add(ctx.outputs.header)
    _file_args(ctx, args)
    for file in ctx.files.srcs:
        path = _root_path(file)
        if base and not path.startswith(base + "/"):
            fail("%s is not a file under base '%s' of %s" % (file.short_path, ctx.attr.base, ctx.label))
        if not file.is_source:
            # A file that the build makes is under bazel-out, not base.
            args.add("--as", path[len(base) + 1:] if base else path)
        args.add(file)
    outputs = [ctx.outputs.unit, ctx.outputs.header]
    what = "table %s, %d file%s" % (ctx.attr.symbol, len(ctx.files.srcs), "" if len(ctx.files.srcs) == 1 else "s")
    _run(ctx, args, ctx.files.srcs, outputs, what)

_COMMON = {
    "symbol": attr.string(mandatory = True),
    "align": attr.int(default = 0),
    "section": attr.string(),
    "unit": attr.output(mandatory = True),
    "header": attr.output(mandatory = True),
    "_tool": attr.label(
        default = Label("//:hexloom-embed"),
        executable = True,
        cfg = "exec",
    ),
}

_hexloom_embed = rule(
    implementation = _embed_impl,
    attrs = dict(_COMMON, **{
        "src": attr.label(allow_single_file = True, mandatory = True),
        "nul": attr.bool(),
    }),
)

_hexloom_embed_files = rule(
    implementation = _files_impl,
    attrs = dict(_COMMON, **{
        "srcs": attr.label_list(allow_files = True, mandatory = True),
        "base": attr.string(),
    }),
)

def _outputs(name, symbol):
    """The unit and header of <name>, in the folder hexloom_<name>, whose
    header is included as "hexloom/<symbol>.h"."""
    folder = "hexloom_" + name
    return folder, folder + "/" + symbol + ".c", folder + "/hexloom/" + symbol + ".h"

def _library(name, folder, unit, header, kwargs):
    """The cc_library <name> of a unit and its header, which hexloom's
    shipped headers go with; kwargs are the macro's other arguments."""
    cc_library(
        name = name,
        srcs = [unit],
        hdrs = [header],
        strip_include_prefix = folder,
        deps = kwargs.pop("deps", []) + [_HEADERS],
        **kwargs
    )

def hexloom_embed(name, src, symbol = None, nul = False, align = 0, section = None, **kwargs):
    """Embeds the file src as the C array <symbol> (by default <name>).

    Declared in "hexloom/<symbol>.h": const unsigned char <symbol>[] and
    const size_t <symbol>_size. nul adds a 0 after the bytes; align
    (a power of two) and section place the array. Other arguments
    (visibility, tags, ...) go to the cc_library <name>.
    """
    symbol = symbol or name
    folder, unit, header = _outputs(name, symbol)
    _hexloom_embed(
        name = name + "_hexloom",
        src = src,
        symbol = symbol,
        nul = nul,
        align = align,
        section = section,
        unit = unit,
        header = header,
        visibility = ["//visibility:private"],
    )
    _library(name, folder, unit, header, kwargs)

def hexloom_embed_files(name, srcs, base = "", symbol = None, align = 0, section = None, **kwargs):
    """Embeds the files srcs as the table <symbol> (by default <name>).

    Declared in "hexloom/<symbol>.h": const struct hexloom_file <symbol>[],
    <symbol>_count and <symbol>_find(path). A file's path in the table is
    its path under base, a folder of this package (the package itself by
    default), with / between names. align and section place the arrays.
    Other arguments go to the cc_library <name>.
    """
    symbol = symbol or name
    folder, unit, header = _outputs(name, symbol)
    _hexloom_embed_files(
        name = name + "_hexloom",
        srcs = srcs,
        base = base,
        symbol = symbol,
        align = align,
        section = section,
        unit = unit,
        header = header,
        visibility = ["//visibility:private"],
    )
    _library(name, folder, unit, header, kwargs)
