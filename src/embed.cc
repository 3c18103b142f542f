// dolvenix-embed: the build step of dolvenix_embed, for a batch of a target's
// calls (about a hundred) in the target's manifest, which the configure
// writes (cmake/dolvenix_embed_rules.cmake says its form). It writes each
// call's header and the batch's source where they differ, the tool's text
// of each file that is not current, and each LARGE file's assembler source,
// assembles each LARGE object that is not current, and touches the batch's
// stamp last.
// As `set --manifest`, it is a set's scan, of the set's record of the same
// manifest. Usage: see man/dolvenix-embed.1.
//
// A text is the tool's bytes exactly: where the tool is the package's own
// (--own-tool) the text is made here, from the code the tool is built from,
// without a process for each file; another tool is run.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "array_text.h"
#include "directory_walk.h"
#include "generated_file.h"
#include "host.h"
#include "object_format.h"
#include "object_writer.h"
#include "output.h"
#include "run_program.h"
#include "set_writer.h"
#include "write_array.h"

namespace fs = std::filesystem;

namespace {

const char usage[] =
    "usage: dolvenix-embed --manifest <manifest> --batch <number> --tool <dolvenix> [--own-tool]\n"
    "                      [--make <makefile> | --texts-depfile]\n"
    "       dolvenix-embed file --name <NAME> [--const] [--align <bytes>] --header <NAME.h>\n"
    "                           (--text <NAME.c> | --large --assembly <NAME.S>\n"
    "                            | --large --object <NAME.o> --format <format>) <file>\n"
    "       dolvenix-embed set <the options of dolvenix-directory> [--object-format <format>]\n"
    "       dolvenix-embed set --manifest <manifest> --set <NAME> [<option of dolvenix-directory>]...\n"
    "       dolvenix-embed object-format (--object <file> | --cc <compiler> [<flag>]...)";

// %XX of <codes> (two hex digits each, upper case) back to its byte, in one
// pass: the reverse of the manifest's escaping and of the step's arguments',
// which spell % itself as %25.
std::string unescaped(std::string_view text, std::string_view codes) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool known = false;
    if (text[i] == '%' && i + 2 < text.size()) {
      std::string_view code = text.substr(i + 1, 2);
      for (std::size_t k = 0; k + 1 < codes.size() && !known; k += 2) known = codes.substr(k, 2) == code;
    }
    if (known) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A command-line argument of the step; a field of the manifest.
constexpr std::string_view ARGUMENT_CODES = "3B2425";
constexpr std::string_view FIELD_CODES = "3B5B5D5C7C0A25";

std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(at, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A target's manifest (cmake/dolvenix_embed_rules.cmake says its form): the
// directory of its generated files, its first line, then a record a line,
// its fields of | apart, each as the manifest spells it, escaped alike. The
// one reader of the manifest: a batch's step and a set's scan take their
// records from here. A record is split into its fields only where it is of
// the kind looked for: of a target's thousands, a batch's step wants a
// hundred and a set's scan one. The records are views of the text, so a
// manifest stays where it was read.
struct Manifest {
  std::string path, text, dir;
  std::vector<std::string_view> records;

  explicit Manifest(const std::string& manifest_path) : path(manifest_path) {
    bool exists = false;
    text = read_file(path, exists);
    if (!exists) fail("cannot read the manifest " + shown(path));
    std::string_view all = text;
    std::size_t end = all.find('\n');
    dir = unescaped(all.substr(0, end), FIELD_CODES);
    while (end != std::string_view::npos) {
      std::size_t start = end + 1;
      end = all.find('\n', start);
      records.push_back(all.substr(start, end == std::string_view::npos ? end : end - start));
    }
  }
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;
};

// Whether <record> is of <kind>: batch, file or set.
constexpr bool is_of(std::string_view record, std::string_view kind) {
  return record.size() > kind.size() && record.starts_with(kind) && record[kind.size()] == '|';
}

struct Call {
  std::string name, options, file, input, assembled;
};

// The calls of one batch of a target's manifest, with what they share: the
// directory of the generated files, the tool's identity and the command that
// assembles the LARGE ones, as the manifest spells it (a record changes with
// it) and as its arguments.
struct Batch {
  std::string dir, tool_identity;
  std::vector<Call> calls;
  std::vector<std::string> assembler;
  std::string assembler_line;
  // Where the step writes the LARGE objects itself (the manifest's
  // --object-format), their format; none where they are assembled.
  const ObjectTarget* object_target = nullptr;
};

// Batch <number> of <manifest>: a `batch` record starts the calls of a
// batch, a `file` record is a call of dolvenix_embed; the step passes over
// a set's records.
Batch read_batch(const Manifest& manifest, std::string_view number) {
  Batch batch;
  batch.dir = manifest.dir;
  bool found = false, in_batch = false;
  for (std::string_view record : manifest.records) {
    bool starts_batch = is_of(record, "batch");
    if (!starts_batch && !(in_batch && is_of(record, "file"))) continue;
    std::vector<std::string> fields = split(record, '|');
    if (starts_batch && fields.size() >= 3) {
      in_batch = fields[1] == number;
      if (!in_batch) continue;
      found = true;
      batch.tool_identity = unescaped(fields[2], FIELD_CODES);
      for (std::size_t k = 3; k < fields.size(); ++k) {
        batch.assembler_line += (k == 3 ? "" : "|") + fields[k];
        batch.assembler.push_back(unescaped(fields[k], FIELD_CODES));
      }
      if (batch.assembler.size() == 2 && batch.assembler[0] == "--object-format") {
        batch.object_target = find_object_target(batch.assembler[1]);
        if (!batch.object_target)
          fail("the manifest " + shown(manifest.path) + " names the object format " + shown(batch.assembler[1]) +
               ", none of " + object_target_names());
      }
    } else if (in_batch && fields[0] == "file" && fields.size() == 6) {
      batch.calls.push_back({fields[1], fields[2], unescaped(fields[3], FIELD_CODES),
                             unescaped(fields[4], FIELD_CODES), fields[5]});
    }
  }
  if (!found) fail("the manifest " + shown(manifest.path) + " has no batch " + std::string(number));
  return batch;
}

// `dolvenix-embed set --manifest <manifest> --set <NAME> [option]...`: the
// set NAME of the manifest, a record `set|NAME|DIRECTORY|ARGUMENT...` of
// the call's arguments as dolvenix-directory takes them, written with the
// options given here, which the rule adds (its outputs, or --check): the
// record's arguments, then these, then the directory. The header and the
// look-up's C alone depend on the NAME alone, and are written without the
// directory, which need not be there yet.
int write_set_of_manifest(const std::vector<std::string>& args) {
  failing_program = "dolvenix_embed_directory";
  std::string manifest_argument, name;
  std::vector<std::string> options;
  for (std::size_t i = 2; i < args.size(); ++i) {
    bool own = args[i] == "--manifest" || args[i] == "--set";
    if (own && i + 1 >= args.size()) fail(args[i] + " needs a value\n" + usage);
    if (args[i] == "--manifest") manifest_argument = args[++i];
    else if (args[i] == "--set") name = args[++i];
    else options.push_back(args[i]);
  }
  if (manifest_argument.empty() || name.empty()) fail(usage);
  Manifest manifest(unescaped(manifest_argument, ARGUMENT_CODES));
  std::vector<std::string> record;
  for (std::string_view line : manifest.records) {
    if (!is_of(line, "set")) continue;
    std::vector<std::string> fields = split(line, '|');
    if (fields.size() >= 3 && fields[1] == name) {
      record = std::move(fields);
      break;
    }
  }
  if (record.empty()) fail("the manifest " + shown(manifest.path) + " has no set " + name);
  std::vector<std::string> arguments = {args[0]};
  bool header_alone = !options.empty() && options.size() % 2 == 0;
  for (std::size_t k = 0; k < options.size() && header_alone; k += 2)
    header_alone = options[k] == "--header" || options[k] == "--find";
  if (header_alone) {
    arguments.insert(arguments.end(), {"--name", name});
  } else {
    for (std::size_t k = 3; k < record.size(); ++k) arguments.push_back(unescaped(record[k], FIELD_CODES));
  }
  arguments.insert(arguments.end(), options.begin(), options.end());
  if (!header_alone) arguments.insert(arguments.end(), {"--", unescaped(record[2], FIELD_CODES)});
  return write_set(arguments, failing_program);
}

bool has_option(std::string_view options, std::string_view option) {
  for (const std::string& item : split(options, ','))
    if (item == option) return true;
  return false;
}

// ALIGN's bytes, or 1.
unsigned long align_of(std::string_view options) {
  std::vector<std::string> items = split(options, ',');
  for (std::size_t i = 0; i + 1 < items.size(); ++i)
    if (items[i] == "ALIGN") return std::strtoul(items[i + 1].c_str(), nullptr, 10);
  return 1;
}

// The header of NAME, declaring the array for C and C++. The header and the
// wrapper depend only on NAME, CONST, ALIGN and, for LARGE, the file's path,
// so that they are the same bytes in any build directory. dolvenix_embed.h
// declares the array, and with DOLVENIX_EMBED_TEXT defined, defines it from
// the tool's text, silent under strict flags, and hidden where the objects
// have visibility.
std::string header_text(const Call& call) {
  const std::string& n = call.name;
  std::string qualifiers;
  if (has_option(call.options, "CONST")) qualifiers += "#define DOLVENIX_EMBED_CONST\n";
  if (unsigned long align = align_of(call.options); align > 1)
    qualifiers += "#define DOLVENIX_EMBED_ALIGN " + std::to_string(align) + "\n";
  return "/* Written by dolvenix_embed: declares " + n +
         ", the embedded bytes and a final\n   0 that is not counted, and their count, const size_t " + n +
         "_size, for C\n   and C++ (see dolvenix_embed.h). */\n#ifndef DOLVENIX_EMBED_" + n +
         "_H\n#define DOLVENIX_EMBED_" + n + "_H\n\n#define DOLVENIX_EMBED_NAME " + n + "\n" + qualifiers +
         "#include \"dolvenix_embed.h\"\n\n#endif\n";
}

// The lines that define the array of <call> from the tool's text, NAME.inc.
std::string array_lines(const Call& call) {
  return "#define DOLVENIX_EMBED_TEXT \"" + call.name + ".inc\"\n#include \"" + call.name + ".h\"\n";
}

// The wrapper whose array is the tool's text, NAME.inc.
std::string wrapper_text(const Call& call) {
  return "/* Written by dolvenix_embed: " + call.name + " from the text dolvenix wrote. */\n" + array_lines(call);
}

// The source of a batch, which defines the arrays of its <texts> (at least
// one), each from its text, and is named after the first: for one, its
// wrapper. dolvenix_embed.h undefines what each header defines, so one file
// holds them all.
std::string batch_source(const std::vector<const Call*>& texts) {
  if (texts.size() == 1) return wrapper_text(*texts[0]);
  std::string source = "/* Written by dolvenix_embed: " + texts[0]->name + " and the " +
                       std::to_string(texts.size() - 1) + " arrays after it, from the texts dolvenix wrote. */\n";
  for (const Call* call : texts) source += array_lines(*call);
  return source;
}

// LARGE: the assembler source of NAME, which reads the file by .incbin. It
// depends on NAME, the options and the file's path, as the header does.
std::string assembler_source(const Call& call) {
  std::string about = call.name + " from the file below, which the\n   assembler reads (LARGE).";
  AssembledArray array{.writer = "dolvenix_embed", .symbol = call.name, .about = about,
                       .is_const = has_option(call.options, "CONST"), .align = align_of(call.options),
                       .size = 0, .size_symbol = true};
  // A file past 2 GiB goes to the large data sections of x86-64, as a set's
  // part of that size does: its source changes where its size passes them.
  std::error_code error;
  array.size = fs::file_size(path_of(call.input), error);
  if (error) array.size = 0;
  return array_begin(array) + array_incbin(call.input) + ".byte 0\n" + array_end(array);
}

// LARGE: the array of NAME as the writer of objects takes it, the same
// array that assembler_source gives the assembler.
ObjectArray object_array(const Call& call) {
  std::error_code error;
  std::uint64_t size = fs::file_size(path_of(call.input), error);
  if (error) fail("cannot read " + shown(call.input) + ": " + error.message());
  return {.symbol = call.name, .is_const = has_option(call.options, "CONST"), .align = align_of(call.options),
          .pieces = {{call.input, size}}, .size_symbol = true, .large = needs_large_data(size)};
}

// `dolvenix-embed object-format`: the --format of the objects of a compiler,
// read from an object's headers, the compiler's of a small C file or one
// given; a format that the writer does not know is a failure that says what
// the object is, so that the build keeps the assembler.
int object_format(const std::vector<std::string>& args) {
  failing_program = "dolvenix-embed";
  std::string object;
  std::vector<std::string> compiler;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--object" && i + 1 < args.size() && compiler.empty() && object.empty()) {
      object = args[++i];
    } else if (args[i] == "--cc" && i + 1 < args.size() && compiler.empty() && object.empty()) {
      compiler.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else {
      fail("unknown argument " + shown(args[i]) + "\n" + usage);
    }
  }
  if (object.empty() == compiler.empty()) fail(usage);
  std::string folder;
  if (!compiler.empty()) {
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    if (error) temporary = ".";
    for (unsigned n = 0;; ++n) {
      fs::path candidate = temporary / ("dolvenix-object-format-" + std::to_string(n));
      if (fs::create_directory(candidate, error)) {
        folder = bytes_of(candidate);
        break;
      }
      if (error || n > 1000) fail("cannot make a folder in " + shown(bytes_of(temporary)));
    }
    write_file(folder + "/probe.c", "int dolvenix_probe = 1;\n");
    object = folder + "/probe.o";
    compiler.insert(compiler.end(), {"-c", "probe.c", "-o", "probe.o"});
    ProgramRun run = run_program(compiler, folder, "");
    if (run.status != "0") {
      fs::remove_all(path_of(folder), error);
      fail(compiler[0] + " failed (" + run.status + ") on a C file: " + run.messages);
    }
  }
  // The headers are all that is read.
  std::string bytes(4096, '\0');
  std::FILE* in = open_for_reading(object);
  bool exists = in != nullptr;
  bytes.resize(in ? std::fread(bytes.data(), 1, bytes.size(), in) : 0);
  if (in) std::fclose(in);
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(path_of(folder), ignored);
  }
  if (!exists) fail("cannot read " + shown(object));
  std::string what;
  const ObjectTarget* target = target_of_object(bytes, what);
  if (!target) fail("the object of " + (compiler.empty() ? shown(object) : compiler[0]) + " is " + what +
                    ", whose format the writer of objects does not know: keep the assembler");
  std::printf("%s\n", std::string(target->name).c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

bool exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path_of(path), error);
}

void remove(const std::string& path) {
  std::error_code ignored;
  fs::remove(path_of(path), ignored);
}

void rename(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(path_of(from), path_of(to), error);
  if (error) fail("cannot write " + shown(to) + ": " + error.message());
}

// Whether <a> is newer than <b> as the build step has always compared them:
// also where the two times are the same (a time stamp that cannot tell is
// taken as a change), or where either is missing.
bool newer(const std::string& a, const std::string& b) {
  std::error_code error_a, error_b;
  auto time_a = fs::last_write_time(path_of(a), error_a);
  auto time_b = fs::last_write_time(path_of(b), error_b);
  return error_a || error_b || time_a >= time_b;
}

// The step of one batch: its stamps' stem (batch<number> beside the manifest),
// its tool, and the files it read, which it
// looks at again once its stamp is touched.
struct Step {
  std::string batch;
  std::string tool;
  // This program, as the step's command names it.
  std::string generator;
  bool own_tool = false;
  std::vector<std::string> read;

  // <program> failed with <status> on <input>, saying <messages>: nothing of
  // what it made stays, <made> (the output, its temporary and its record's),
  // so that no build takes it as current, and the batch's stamp goes too, so
  // that a Makefile, which does not look at what the step makes besides it,
  // runs the step again. The tool's ERR line has no line end of its own.
  [[noreturn]] void failed(const std::string& program, const std::string& status, const std::string& input,
                           const std::string& messages, const std::vector<std::string>& made) const {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", messages.c_str());
    for (const std::string& path : made) remove(path);
    if (!batch.empty()) {
      remove(batch + ".done");
      remove(batch + ".start");
    }
    fail(program + " failed (" + status + ") on " + input);
  }
};

// Whether <output> is current: <record> says it was made from <made_from>,
// and neither <input> nor <program> (none where empty) is newer than the
// record or as new. The texts and the LARGE objects are made again by this
// one rule.
bool is_current(const std::string& output, const std::string& record, const std::string& made_from,
                const std::string& input, const std::string& program) {
  bool found = false;
  if (!exists(output)) return false;
  std::string made = read_file(record, found);
  return found && made == made_from && !newer(input, record) && (program.empty() || !newer(program, record));
}

// <path>.tmp, which the step made, takes <path>'s place where it differs, and
// is removed where it does not, so that nothing that depends on <path> is
// made again for the same bytes. The bytes are read only where the sizes
// are the same: a LARGE object is as big as its file. True where it differed.
bool take_changed(const std::string& path) {
  std::string made = path + ".tmp";
  if (same_bytes(path, made)) {
    remove(made);
    return false;
  }
  rename(made, path);
  return true;
}

// The tool's text going to a file, through a buffer of the size the tool's
// standard output has.
struct FileOutput {
  std::FILE* file;
  std::vector<char> buffer = std::vector<char>(OUTPUT_CAPACITY);
  std::size_t used = 0;
  bool written = true;
  char* space(std::size_t need) {
    if (OUTPUT_CAPACITY - used < need) flush();
    return buffer.data() + used;
  }
  void commit(const char* end) { used = static_cast<std::size_t>(end - buffer.data()); }
  void flush() {
    if (std::fwrite(buffer.data(), 1, used, file) != used) written = false;
    used = 0;
  }
};

// The tool's text of <input> written to <output>, as the tool writes it to
// its standard output; false with the ERR line that the tool would give.
bool write_own_text(const std::string& input, const std::string& output, std::string& messages) {
  auto error_line = [&](const char* what, int code) {
    messages = std::string("ERR: ") + what + " " + input + " " + std::to_string(code);
    return false;
  };
  int descriptor = open_input_file(input.c_str());
  if (descriptor == -1) return error_line("cannot open", errno);
  std::FILE* out = open_for_writing_text(output);
  if (!out) fail("cannot write " + shown(output) + ": " + std::strerror(errno));
  FileOutput text{out};
  int read_error = 0;
  static unsigned char block[BLOCK_SIZE];
  auto read_some = [descriptor](unsigned char* into, std::size_t size) { return read_input(descriptor, into, size); };
  put_array(read_some, block, text, [&](int code) { read_error = code; });
  text.flush();
  bool closed = std::fclose(out) == 0;
  close_input(descriptor);
  if (read_error != 0) return error_line("cannot read", read_error);
  if (!text.written || !closed) fail("cannot write " + shown(output) + ": " + std::strerror(errno));
  return true;
}

// The tool's text of <input> as <text>: to a temporary name first, which
// takes the text's place only after the tool succeeded and only where it
// differs. A failure leaves neither, nor <also_made>. True where the text
// changed.
bool write_text(const Step& step, const std::string& input, const std::string& text,
                const std::vector<std::string>& also_made) {
  std::string messages, status = "0";
  if (step.own_tool) {
    if (!write_own_text(input, text + ".tmp", messages)) status = "1";
  } else {
    ProgramRun run = run_program({step.tool, input}, "", text + ".tmp");
    messages = run.messages;
    status = run.status;
  }
  if (status != "0") {
    std::vector<std::string> made = {text + ".tmp", text};
    made.insert(made.end(), also_made.begin(), also_made.end());
    step.failed(step.tool, status, input, messages, made);
  }
  return take_changed(text);
}

// The text of NAME, <dir>/NAME.inc, from the call's file by the tool, where
// it is not current. What the text was made from, the file and what the tool
// is (which the manifest says), is in a file of the NAME in
// <records_dir>, among the build's own files (it names paths of the build),
// written before the tool reads the file and put in place after the text is
// current, so that it never names what the text is not, and its time is
// that of the last look at the file. A text is made again where that
// differs, which follows a NAME from one step to another, or where the file
// or the tool is newer than the record (or as new). So a file touched
// without a change, or a tool rebuilt, runs the tool once, and a text that
// came out the same keeps its time. True where the text changed.
bool make_text(const Step& step, const Batch& batch, const Call& call, const std::string& records_dir) {
  std::string text = batch.dir + "/" + call.name + ".inc";
  std::string source = call.input + "\n" + batch.tool_identity + "\n";
  std::string record = records_dir + "/" + call.name;
  if (is_current(text, record, source, call.input, step.tool)) return false;
  std::printf("-- Embedding %s as %s\n", call.file.c_str(), call.name.c_str());
  std::fflush(stdout);
  remove(record);
  write_file(record + ".tmp", source);
  bool changed = write_text(step, call.input, text, {record + ".tmp"});
  rename(record + ".tmp", record);
  return changed;
}

// LARGE: the object of NAME, <dir>/NAME.o, written here where the build
// runs, by the writer of objects where the manifest gives the format, and
// otherwise assembled from NAME.S by the C compiler driver that the
// manifest names. The object is the target's as an object, not a source:
// the compiler launcher (distcc, icecream), which would read the file on
// another host, never sees it, and link-time optimisation, whose symbol
// table gcc writes without the names of a top-level asm, so that a static
// library's member was never taken, has no part in it. The object is made
// again as a text is (see make_text), where the compiler, or the generator
// that writes it, is newer than the record, or the source: the step writes
// the source before the record, often within one tick of the clock. A new
// object that is the old one's bytes leaves the old one, and its time, in
// place, so that nothing links again.
void make_object(const Step& step, const Batch& batch, const Call& call, const std::string& records_dir) {
  std::string source = batch.dir + "/" + call.name + ".S";
  std::string object = batch.dir + "/" + call.name + ".o";
  // A written object has no source to hold the options, CONST and ALIGN:
  // its record does.
  std::string made_from = call.input + "\n" + batch.assembler_line + "\n" +
                          (batch.object_target ? call.options + "\n" : "");
  std::string record = records_dir + "/" + call.name;
  if (batch.assembler.empty()) fail("the manifest's batch has LARGE files and no assembler");
  const std::string& program = batch.object_target ? step.generator : batch.assembler[0];
  // A program found on PATH has no time stamp to compare.
  std::string program_file = path_of(program).is_absolute() ? program : "";
  if (is_current(object, record, made_from, call.input, program_file) &&
      (batch.object_target || newer(record, source)))
    return;
  std::printf("-- Embedding %s as %s\n", call.file.c_str(), call.name.c_str());
  std::fflush(stdout);
  remove(record);
  write_file(record + ".tmp", made_from);
  if (batch.object_target) {
    // The writer ends the run itself on a file it cannot read: no stamp
    // stays to say the batch is done.
    remove(step.batch + ".done");
    write_object(*batch.object_target, {object_array(call)}, object);
  } else {
    std::vector<std::string> command = batch.assembler;
    command.insert(command.end(), {"-x", "assembler-with-cpp", "-c", source, "-o", object + ".tmp"});
    ProgramRun run = run_program(command, batch.dir, "");
    if (run.status != "0")
      step.failed(program, run.status, call.input, run.messages, {object + ".tmp", object, record + ".tmp"});
    take_changed(object);
  }
  rename(record + ".tmp", record);
}

// <path> as a Makefile's dependency file holds it, which Make reads back.
std::string make_path(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '$') out += '$';
    else if (c == '#' || c == ' ') out += '\\';
    out += c;
  }
  return out;
}

// With Make, the batch's dependency file, <batch>.d. A Makefile looks only at
// the stamp, and at a file that it read before as it was then. Each file of
// the step, in the generated directory, is a prerequisite of the stamp under
// another name, a link to it in <records_dir>, so that one removed runs the
// step again; and <makefile>, the target's dependency makefile, waits for the
// stamp, so that a build of the target alone (`make <target>/fast`) runs the
// step before it looks at a text. A prerequisite without a rule of its own
// does nothing when it is current, and nothing is compiled again for it.
void write_make_depfile(const Step& step, const Batch& batch, const std::string& records_dir,
                        const std::string& makefile) {
  std::error_code error;
  fs::create_directories(path_of(records_dir), error);
  fs::path linked = path_of(batch.dir).lexically_relative(path_of(records_dir));
  std::vector<std::string> made;
  for (const char* suffix : {".h", ".c", ".inc", ".S", ".o"}) {
    std::string_view kind = suffix;
    bool first_text = true;
    for (const Call& call : batch.calls) {
      bool large = !call.assembled.empty();
      bool source = kind == ".S" && !batch.object_target;
      // The batch's source is named after its first text.
      bool unit = kind == ".c" && first_text;
      if (!large) first_text = false;
      if (kind == ".h" || (large ? source || kind == ".o" : unit || kind == ".inc"))
        made.push_back(call.name + suffix);
    }
  }
  std::string prerequisites;
  for (const std::string& name : made) {
    std::string link = records_dir + "/" + name;
    auto is_link = [&] { return fs::is_symlink(fs::symlink_status(path_of(link), error)); };
    if (!is_link()) fs::create_symlink(linked / path_of(name), path_of(link), error);
    if (is_link()) prerequisites += " \\\n  " + make_path(link);
  }
  std::string stamp = make_path(step.batch + ".done");
  write_changed(step.batch + ".d", stamp + ":" + prerequisites + "\n" + make_path(makefile) + ": " + stamp + "\n");
}

// With Ninja, the batch's dependency file, <batch>.d: the texts are no
// outputs of the step that a build lists (each costs the generate step as
// a source does), and a text removed would stop the compile of the batch's
// source, which includes it. As dependencies of the stamp that the depfile
// names, each one missing runs the step again, which makes it, before the
// source is compiled. The paths are named from the folder that the step
// runs in, the build's current binary directory, as the build takes a
// depfile, where they can be (no drive's letter to read on Windows).
void write_texts_depfile(const Step& step, const Batch& batch) {
  std::error_code error;
  fs::path here = fs::current_path(error);
  auto named = [&](const std::string& path) {
    fs::path relative = error ? fs::path() : path_of(path).lexically_relative(here);
    return make_path(relative.empty() ? path : bytes_of(relative));
  };
  std::string dependencies;
  for (const Call& call : batch.calls)
    if (call.assembled.empty()) dependencies += " \\\n  " + named(batch.dir + "/" + call.name + ".inc");
  write_changed(step.batch + ".d", named(step.batch + ".done") + ":" + dependencies + "\n");
}

// Why <name> cannot be an array's NAME, or nothing: the configure's rules
// that need no list of names (its reserved names are the CMake package's).
// The longest leaves room for NAME.inc.tmp in a file name of 255 bytes.
std::string name_problem(std::string_view name) {
  if (!is_c_identifier(name))
    return "is not a C identifier (letters, digits and underscores, not starting with a digit)";
  if (name[0] == '_') return "starts with an underscore: such names are reserved to the compiler and its library";
  if (name.find("__") != std::string_view::npos) return "holds a double underscore: such names are reserved in C++";
  if (name.back() == '_')
    return "ends with an underscore, and " + std::string(name) +
           "_size would hold a double underscore, which C++ reserves";
  if (name.size() > 247) return "is longer than the 247 characters that the names of its generated files leave";
  return "";
}

// `dolvenix-embed file`: one file's array for a build that is not CMake's,
// as the step writes it for a call of the same NAME and options: the header,
// and the wrapper and the tool's text beside it (NAME.inc, which the wrapper
// includes), or for a large file the assembler source. Each is written only
// where it differs, so that the build's own time stamps decide the rest.
// Everything is checked before anything is written.
int write_one_file(const std::vector<std::string>& args) {
  failing_program = "dolvenix-embed";
  Call call;
  std::string header, wrapper, assembly, object, format, align;
  bool is_const = false, large = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) fail(arg + " needs a value\n" + usage);
      into = args[++i];
    };
    if (arg == "--name") value(call.name);
    else if (arg == "--const") is_const = true;
    else if (arg == "--align") value(align);
    else if (arg == "--large") large = true;
    else if (arg == "--header") value(header);
    else if (arg == "--text") value(wrapper);
    else if (arg == "--assembly") value(assembly);
    else if (arg == "--object") value(object);
    else if (arg == "--format") value(format);
    else if (arg.starts_with("--") || !call.input.empty()) fail("unknown argument " + shown(arg) + "\n" + usage);
    else call.input = arg;
  }
  if (call.input.empty() || header.empty() || call.name.empty()) fail(usage);
  if (wrapper.empty() + assembly.empty() + object.empty() != 2)
    fail(std::string("give one of --text and --assembly, or --object\n") + usage);
  if (large != wrapper.empty())
    fail(std::string("--assembly goes with --large, as --object does, --text without it\n") + usage);
  if (object.empty() != format.empty()) fail(std::string("--object goes with --format\n") + usage);
  const ObjectTarget* target = format.empty() ? nullptr : find_object_target(format);
  if (!format.empty() && !target) fail("--format " + shown(format) + " is none of " + object_target_names());
  if (std::string problem = name_problem(call.name); !problem.empty())
    fail("--name '" + call.name + "' " + problem + ": give it another name");
  if (!align.empty() && alignment_of(align) == 0)
    fail("--align " + shown(align) + " for " + shown(call.input) +
         " is not a power of two from 1 to 4096, written in decimal");
  std::vector<std::string> options;
  if (is_const) options.push_back("CONST");
  if (!align.empty()) options.insert(options.end(), {"ALIGN", align});
  if (large) options.push_back("LARGE");
  for (const std::string& option : options) call.options += (call.options.empty() ? "" : ",") + option;
  call.file = call.input;
  if (large) {
    // The assembler reads the file, later: it must be one now.
    std::error_code error;
    if (!fs::is_regular_file(path_of(call.input), error))
      fail("cannot read " + shown(call.input) + ": not a file");
    call.assembled = "1";
    write_changed(header, header_text(call));
    if (target) write_object(*target, {object_array(call)}, object);
    else write_changed(assembly, assembler_source(call));
  } else {
    Step step;
    step.own_tool = true;
    step.tool = "dolvenix";
    write_text(step, call.input, bytes_of(path_of(wrapper).parent_path() / path_of(call.name + ".inc")), {});
    write_changed(header, header_text(call));
    write_changed(wrapper, wrapper_text(call));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = arguments(argc, argv);
  // `dolvenix-embed set ...`: a set's files, as dolvenix-directory writes
  // them, so that one program writes every generated file.
  if (args.size() > 1 && args[1] == "set") {
    if (args.size() > 2 && (args[2] == "--manifest" || args[2] == "--set")) return write_set_of_manifest(args);
    args.erase(args.begin() + 1);
    return write_set(args);
  }
  if (args.size() > 1 && args[1] == "file") return write_one_file(args);
  if (args.size() > 1 && args[1] == "object-format") return object_format(args);
  failing_program = "dolvenix_embed";
  Step step;
  step.generator = args[0];
  std::string manifest_argument, number, make_argument;
  bool tool_given = false, texts_depfile = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) fail(arg + " needs a value\n" + usage);
      into = args[++i];
    };
    if (arg == "--help") {
      std::printf("%s\n", usage);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--manifest") {
      value(manifest_argument);
    } else if (arg == "--batch") {
      value(number);
    } else if (arg == "--tool") {
      value(step.tool);
      tool_given = true;
    } else if (arg == "--own-tool") {
      step.own_tool = true;
    } else if (arg == "--make") {
      value(make_argument);
    } else if (arg == "--texts-depfile") {
      texts_depfile = true;
    } else {
      fail("unknown argument " + shown(arg) + "\n" + usage);
    }
  }
  if (manifest_argument.empty() || !tool_given || number.empty() ||
      number.find_first_not_of("0123456789") != std::string::npos)
    fail(usage);
  std::string manifest = unescaped(manifest_argument, ARGUMENT_CODES);
  step.batch = bytes_of(path_of(manifest).parent_path() / path_of("batch" + number));
  // The step's start, which a file changed while it runs is newer than.
  if (!touch(step.batch + ".start")) fail("cannot write " + shown(step.batch + ".start"));
  Batch batch = read_batch(Manifest(manifest), number);
  std::string records_dir = bytes_of(path_of(step.batch).parent_path() / "made");
  std::vector<const Call*> texts;
  bool texts_changed = false;
  for (const Call& call : batch.calls) {
    step.read.push_back(call.input);
    write_changed(batch.dir + "/" + call.name + ".h", header_text(call));
    if (!call.assembled.empty()) {
      if (!batch.object_target) write_changed(batch.dir + "/" + call.name + ".S", assembler_source(call));
      make_object(step, batch, call, records_dir);
    } else {
      texts.push_back(&call);
      texts_changed |= make_text(step, batch, call, records_dir);
    }
  }
  // A build tool that does not know the texts as the step's outputs (Ninja,
  // see write_texts_depfile) compiles the batch's source again where the
  // source is newer than its object: one whose bytes stay is touched where
  // a text changed.
  if (!texts.empty()) {
    std::string source = batch.dir + "/" + texts[0]->name + ".c";
    if (!write_changed(source, batch_source(texts)) && texts_changed && !touch(source))
      fail("cannot write " + shown(source));
  }
  if (!make_argument.empty()) write_make_depfile(step, batch, records_dir, unescaped(make_argument, ARGUMENT_CODES));
  if (texts_depfile) write_texts_depfile(step, batch);
  // The stamp is touched after everything the step wrote, and then each file
  // that was read is looked at again: one changed since the step began may
  // have been read before the change, and then there is no stamp, so that
  // the next build runs the step, which finds it newer than its record.
  if (!touch(step.batch + ".done")) fail("cannot write " + shown(step.batch + ".done"));
  for (const std::string& input : step.read) {
    if (newer(input, step.batch + ".start")) {
      remove(step.batch + ".done");
      break;
    }
  }
  remove(step.batch + ".start");
  return std::fflush(stdout) == 0 ? 0 : 1;
}
