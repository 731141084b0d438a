// One headless run: prepare (every fault of the command line found before anything runs),
// run the program on a fresh machine, then write what was asked for.
#include "host/headless/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "host/headless/display_file.h"
#include "host/headless/host.h"
#include "host/headless/sound_file.h"
#include "host/layout/words.h"
#include "pc/dos_path.h"
#include "pc/expected.h"
#include "pc/printable.h"
#include "pc/trace.h"
#include "pc/video_render.h"
#include "start/program.h"

// Carries one run through three stages. Everything that could refuse the run is settled first:
// script options, keyboard tables, output paths and the trace, and a failure there returns through
// refused() before a machine exists. The program then runs on a new machine, with a host fed from
// one event source, until it exits or the time limit unwinds it. Last, the display, sound and
// trace are completed, and any fault met on the way is gathered into the one Result. The tables,
// event source and trace sink are declared before the objects that refer to them, so they outlive
// them.
extern char** environ;

namespace headless {
namespace {

// unique_ptr does not call its deleter for null, so fclose never gets a null stream. The result of
// fclose is dropped here, which is why TraceSink::finish closes its file by hand to learn of a
// failed flush.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Must be called before anything else can change errno. An errno of 0 gives the general wording,
// which is what run() relies on when it clears errno before the trace is finished.
std::string errno_text() {
    return errno != 0 ? std::strerror(errno) : "a write failed";
}

// The directory that will hold `path` must exist and take new files.
pc::Expected<void> check_writable(const std::string& path) {
    // The directory is the part before the last slash: "out/a.png" gives "out", "a.png" gives "."
    // and "/a.png" gives "/", since cutting at position 0 would leave an empty name.
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        return pc::Failure{"cannot write " + pc::printable_path(path) + ": " + errno_text()};
    if (!S_ISDIR(st.st_mode))
        return pc::Failure{"cannot write " + pc::printable_path(path) + ": " +
                           pc::printable_path(dir) + " is not a directory"};
    // This tests the directory and not the file itself, so the later write can still fail; that
    // failure is then reported as a fault at the end of the run.
    if (::access(dir.c_str(), W_OK) != 0)
        return pc::Failure{"cannot write " + pc::printable_path(path) + ": " + errno_text()};
    return {};
}

// Copies the strings, so the machine's environment does not depend on this process's own block. A
// null environ gives an empty list.
std::vector<std::string> process_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    return env;
}

std::string process_cwd() {
    std::vector<char> buffer(4096);
    // ERANGE means the path did not fit, so the buffer doubles and the call is made again. On
    // other failures the root stands in, so the run still has a directory to resolve paths
    // against.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The fields not set here keep their defaults, so a refused run has an end time of 0 and no
// screen, trace or sound.
Result refused(std::string message) {
    Result r;
    r.exit_code = kExitUsage;
    r.ending = Ending::usage;
    r.message = std::move(message);
    return r;
}

// Where the trace goes while the program runs: a file, standard output or memory.
class TraceSink {
  public:
    ~TraceSink() { close(); }

    pc::Expected<void> open(const Options& options, bool keep) {
        // The memory stream takes the trace even when a file or standard output is also named;
        // finish() copies the text there afterwards, so the program's trace is written to one
        // stream only.
        if (keep) {
            memory_.reset(::open_memstream(&buffer_, &size_));
            if (!memory_) return pc::Failure{"cannot keep the trace in memory: " + errno_text()};
        }
        if (options.trace_path && *options.trace_path != "-") {
            path_ = *options.trace_path;
            file_.reset(std::fopen(options.trace_path->c_str(), "wb"));
            if (!file_)
                return pc::Failure{"cannot write " + pc::printable_path(*options.trace_path) +
                                   ": " + errno_text()};
        }
        to_stdout_ = options.trace_path && *options.trace_path == "-";
        return {};
    }

    // Memory comes first because finish() copies from it to the other outputs. Null means that no
    // trace was asked for, and run() then makes no Trace.
    std::FILE* stream() {
        if (memory_) return memory_.get();
        if (file_) return file_.get();
        return to_stdout_ ? stdout : nullptr;
    }

    // Ends the trace; the memory copy is kept in `kept` and also written where it was asked
    // for. Returns the fault of an output that did not take everything, or "".
    std::string finish(std::string& kept) {
        kept.clear();
        bool written = true;
        if (memory_) {
            // open_memstream brings buffer_ and size_ up to date only on a flush or a close, so
            // the flush must come before they are read.
            std::fflush(memory_.get());
            kept.assign(buffer_, size_);
            if (std::FILE* out = file_ ? file_.get() : (to_stdout_ ? stdout : nullptr))
                written = std::fwrite(kept.data(), 1, kept.size(), out) == kept.size();
        }
        std::string fault;
        if (file_) {
            written = written && std::ferror(file_.get()) == 0;
            // release() hands the stream over so that it is not closed a second time. The close
            // stands first in the condition so that it happens even when an earlier write failed;
            // buffered bytes may meet their error only here.
            if (std::fclose(file_.release()) != 0 || !written)
                fault = "cannot write " + pc::printable_path(path_);
        } else if (to_stdout_) {
            // Standard output belongs to the process, so it is flushed and checked but not closed.
            if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !written)
                fault = "cannot write the trace to standard output";
        }
        if (!fault.empty()) fault += ": " + errno_text();
        close();
        return fault;
    }

  private:
    void close() {
        // The stream must be closed before its buffer is freed, since closing still writes to it.
        // Setting buffer_ to null lets the destructor call this again after finish() has.
        memory_.reset();
        std::free(buffer_);
        buffer_ = nullptr;
        file_.reset();
    }

    File memory_;
    File file_;
    std::string path_;
    bool to_stdout_ = false;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
};

std::span<const char, layout::kTableSize> us_table() {
    return us_scan_char_table();
}

}  // namespace

// Only the first two characters count: "C:\X" and "c:x" pass, "/bin/x" does not.
static bool has_drive_letter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string default_program_path() {
    std::vector<char> buffer(4096);
    while (true) {
        // readlink adds no terminating zero and cuts a long path without an error. A result that
        // fills the buffer may therefore have been cut, so only a shorter one is accepted;
        // otherwise the buffer doubles and the link is read again.
        const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0) return "C:\\JOX-SIM";
        if (static_cast<std::size_t>(got) < buffer.size())
            return pc::to_dos_path(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                                   "/");
        buffer.resize(buffer.size() * 2);
    }
}

Result run(const Options& given, RunSetup setup) {
    // --- everything that can refuse the run, before it starts ---
    // A script may begin with its run's own options and words (a recording does).
    Options options = given;
    ScriptInput input;
    // Events given by the caller win: the script is then not opened, and its options and words are
    // not applied.
    const bool scripted = !setup.events && options.script_path;
    if (scripted) {
        const std::string& path = *options.script_path;
        if (path == "-" && setup.stdin_text) {
            input = ScriptInput::of_text(*setup.stdin_text, path);
        } else if (const auto opened = input.open(path); !opened) {
            return refused(opened.error());
        }
        // read_setup rewinds the input, so check_script below starts again at the first line.
        const auto script_setup = read_setup(input);
        if (!script_setup) return refused(script_setup.error());
        if (const auto applied = apply_setup(options, *script_setup); !applied)
            return refused("script " + input.name() + ": " + applied.error());
    }
    layout::Built built = layout::build_tables(options.layout, us_table());
    if (!built.tables) {
        // Say where the layout came from: the command line's wins over the script's.
        if (scripted && options.layout != given.layout)
            return refused("script " + input.name() +
                           ": the script's option --layout: " + built.error);
        return refused("--layout: " + built.error);
    }
    // The script reader keeps a reference to these tables, so `built` must stay in place as long
    // as `events` lives.
    const layout::Tables& tables = *built.tables;
    // The script is checked line by line now and read again as the run takes its events.
    std::unique_ptr<EventSource> events;
    if (setup.events) {
        events = given_events(std::move(*setup.events));
    } else if (scripted) {
        if (const auto checked = check_script(input, tables); !checked)
            return refused(checked.error());
        events = stream_script(std::move(input), tables);
    } else {
        events = given_events({});
    }
    for (const Shot& shot : options.shots)
        if (const auto writable = check_writable(shot.file.path); !writable)
            return refused(writable.error());
    if (options.screen)
        if (const auto writable = check_writable(options.screen->path); !writable)
            return refused(writable.error());
    if (options.wav_path) {
        if (const auto writable = check_writable(*options.wav_path); !writable)
            return refused(writable.error());
        if (const auto seekable = check_seekable(*options.wav_path); !seekable)
            return refused(seekable.error());
        if (options.until_ms > kLongestWav_ms)
            return refused("--wav: a run of --until " + std::to_string(options.until_ms) +
                           " ms cannot fit a WAV file (at most " + std::to_string(kLongestWav_ms) +
                           " ms at 48 kHz, 16-bit mono)");
    }
    // Opening the trace empties an existing file, so it comes after the other checks: a run
    // refused by one of them leaves the old trace as it was.
    TraceSink trace_sink;
    if (const auto opened = trace_sink.open(options, setup.keep_trace); !opened)
        return refused(opened.error());

    // --- the run ---
    pc::MachineConfig config;
    config.adapter = options.adapter;
    config.start_mode = options.effective_start_mode();
    config.enhanced_keyboard = options.enhanced;
    config.lock_flags = options.lock_flags;
    config.start_calendar_s = options.start_calendar_s();
    config.memory_kb = options.memory_kb;
    config.environment = setup.environment ? std::move(*setup.environment) : process_environment();
    config.host_cwd = setup.cwd ? std::move(*setup.cwd) : process_cwd();
    config.layout = tables.bios;
    // Without a WAV nobody takes the speaker's changes: the machine keeps none.
    const bool keep_sound = setup.keep_sound || options.wav_path.has_value();
    config.speaker_changes = keep_sound ? pc::SpeakerChanges::kept : pc::SpeakerChanges::dropped;
    // The WAV is written as the run goes.
    std::optional<SoundFile> sound;
    std::vector<std::string> sound_faults;
    if (options.wav_path) {
        sound.emplace();
        // A WAV that cannot be opened does not stop the run. The fault is put aside and joins the
        // others at the end.
        if (const auto opened = sound->open(*options.wav_path); !opened) {
            sound_faults.push_back(opened.error());
            sound.reset();
        }
    }

    HeadlessHost host(
        *events, options.shots, options.until_ms,
        [](pc::Machine& m, const DisplayFile& file) {
            return write_display(m.video_adapter(), file);
        },
        setup.keep_sound, sound ? &*sound : nullptr);

    // Word 0 reaches the program in drive C: form like every other path; a path already
    // given with a drive letter is passed on as it stands.
    std::vector<std::string> words;
    if (!options.program_path) {
        words.push_back(default_program_path());
    } else if (has_drive_letter(*options.program_path)) {
        words.push_back(*options.program_path);
    } else {
        // The current directory is read from `config` here, so the words must be made before
        // `config` is moved into the machine.
        words.push_back(pc::to_dos_path(*options.program_path, config.host_cwd));
    }
    // The words as jox takes them: UTF-8 to code page 437 (or the bytes as they stand with
    // --raw-words), then the name kept to the letters the layout's keys give.
    Result result;
    std::vector<char32_t> name_missing;
    for (std::size_t i = 0; i < options.words.size(); ++i) {
        if (options.raw_words) {
            words.push_back(options.words[i]);
            continue;
        }
        std::vector<char32_t> missing;
        words.push_back(layout::utf8_to_cp437(options.words[i], missing));
        // Only the first word can be the name, so only its unconverted characters are kept for the
        // warnings. It becomes words[1], because word 0 is the program's path.
        if (i == 0) name_missing = std::move(missing);
    }
    if (program_takes_name(words))
        words[1] = layout::keep_typable_name(words[1], tables.scan_chars, name_missing,
                                             program_default_name(), result.warnings);
    pc::Machine machine(std::move(config), host);
    std::optional<pc::Trace> trace;
    if (std::FILE* stream = trace_sink.stream()) {
        trace.emplace(stream);
        trace->only(options.trace_only);
        machine.set_trace(&*trace);
        if (trace->wants("layout"))
            trace->emit(0, "layout",
                        {{"name", std::string_view(tables.name.name)},
                         {"variant", std::string_view(tables.name.variant)}});
    }
    // Tells the machine when the host first has something due, before the program begins to run.
    machine.set_host_deadline(host.next_due_ns());

    try {
        if (setup.entry) {
            setup.entry(words);
            result.exit_code = 0;
        } else {
            result.exit_code = program_main(words, tables.scan_chars);
        }
        result.ending = Ending::program_exit;
    } catch (const pc::ProgramExit& e) {  // a stand-in entry's end
        result.exit_code = e.code;
        result.ending = Ending::program_exit;
    } catch (const UntilReached&) {
        // The time limit leaves the program by an exception, so the steps below run for this
        // ending as they do for a normal one.
        result.exit_code = kExitUntil;
        result.ending = Ending::until;
    }
    // The trace is detached here because it is destroyed further down while the machine is still
    // in use.
    machine.set_trace(nullptr);
    result.end_ns = machine.now_ns();

    // --- what was asked for at the end ---
    std::vector<std::string> faults = host.faults();
    if (std::string fault = events->fault(); !fault.empty()) faults.push_back(std::move(fault));
    const pc::VideoAdapter& video = machine.video_adapter();
    result.screen_text = pc::text_dump(video);
    if (options.screen)
        if (const auto written = write_display(video, *options.screen); !written)
            faults.push_back(written.error());
    if (keep_sound) {
        // These are the changes the host had not yet taken when the run ended. They go to the WAV
        // first, then behind the host's own list, which keeps the whole in order.
        auto rest = machine.take_speaker_events();
        if (sound) {
            sound->add(rest, result.end_ns);
            if (const auto written = sound->finish(result.end_ns); !written)
                faults.push_back(written.error());
        }
        faults.insert(faults.end(), sound_faults.begin(), sound_faults.end());
        if (setup.keep_sound) {
            auto& all = host.speaker_events();
            all.insert(all.end(), rest.begin(), rest.end());
            result.speaker_events = std::move(all);
        }
    }
    // The Trace writes to the sink's stream, so it goes before finish() closes that stream.
    trace.reset();
    // An errno left by earlier calls would otherwise be named as the cause of a trace fault.
    errno = 0;
    if (std::string fault = trace_sink.finish(result.trace); !fault.empty())
        faults.push_back(std::move(fault));
    for (const std::string& fault : faults) {
        if (!result.message.empty()) result.message += "\n";
        result.message += fault;
    }
    // An output that could not be written is a fault of jox-sim's own arguments.
    if (!faults.empty()) result.exit_code = kExitUsage;
    return result;
}

}  // namespace headless
