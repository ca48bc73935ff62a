// Start-up and footprint of the program against a bare Qt window, under an X server (Xvfb) of
// its own.
//
// For each launch it times fork → the top-level's MapNotify and fork → the first Damage after
// which the window shows more than one colour below its menu bar (a painted frame with content),
// then reads the resident memory and thread count 3 s after the fork and the CPU time used over
// the next idle seconds. The memory is also read with the processes the program started (the web
// engine's, for a live tile), as resident memory and as proportional memory, which splits shared
// pages among the processes using them. The two programs are launched in turn, after one
// warm-up launch of each, and the medians are printed side by side with their ratios.
//
//   startup_launcher --program PATH --bare PATH [--service PATH] [--runs N] [--idle S]
//                    [--long-thread N] [--memory-at S]
//
// With --service the dev service is started once on loopback and the program is signed in to it
// through VELMORA_URL and VELMORA_API_KEY; --long-thread N has the service put a generated thread
// of N turns first, so that the program opens it at start. --memory-at S reads the resident
// memory S seconds after the fork instead of 3 (a long thread takes a while to arrive). Every
// launch gets the same private session bus and an empty home folder, so that no saved state or
// desktop service of the machine plays a part.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Sample {
    double mapped_ms = 0;
    double content_ms = 0;
    double rss_mb = 0;
    double rss_with_helpers_mb = 0;  // the program's and its child processes' (web engine)
    double pss_with_helpers_mb = 0;  // the same with shared pages split among their users
    double threads = 0;
    double idle_cpu_percent = 0;
    double blank_frames = 0;
};

struct Options {
    std::string program, bare, service;
    int runs = 10;
    int idle_seconds = 10;
    int long_thread = 0;
    int memory_at = 3;
};

// The helpers started here (server, bus, service), stopped on the way out whatever happens.
std::vector<pid_t> helpers;

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "startup_launcher: %s\n", text.c_str());
    for (const pid_t pid : helpers) kill(pid, SIGTERM);
    std::exit(1);
}

// Starts a helper process and returns its pid and the first line it writes to standard output.
std::pair<pid_t, std::string> spawn_for_line(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) fail("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(out[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    helpers.push_back(pid);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    if (line.empty()) fail("no answer from " + args[0]);
    return {pid, line};
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Resident memory in MB and the number of threads.
std::pair<double, int> memory_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    double rss = 0;
    int threads = 0;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) rss = std::atof(line.c_str() + 6) / 1024.0;
        if (line.starts_with("Threads:")) threads = std::atoi(line.c_str() + 8);
    }
    return {rss, threads};
}

// The process and every process it started, and theirs.
std::vector<pid_t> family_of(pid_t pid) {
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const pid_t child = std::atoi(entry.path().filename().c_str());
        if (child <= 0) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2)
            parents[child] = parent;
    }
    std::vector<pid_t> family = {pid};
    for (size_t i = 0; i < family.size(); ++i)
        for (const auto& [child, parent] : parents)
            if (parent == family[i]) family.push_back(child);
    return family;
}

// Resident and proportional memory in MB of the process with its descendants.
std::pair<double, double> family_memory_of(pid_t pid) {
    double rss = 0, pss = 0;
    for (const pid_t member : family_of(pid)) {
        std::ifstream rollup("/proc/" + std::to_string(member) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.starts_with("Rss:")) rss += std::atof(line.c_str() + 4) / 1024.0;
            if (line.starts_with("Pss:")) pss += std::atof(line.c_str() + 4) / 1024.0;
        }
    }
    return {rss, pss};
}

// CPU time of every thread alive now, in nanoseconds (finer than the clock ticks of
// /proc/PID/stat).
double cpu_ns_of(pid_t pid) {
    double total = 0;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double ns = 0;
        if (schedstat >> ns) total += ns;
    }
    return total;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// More than one colour below the window's top eighth: a frame with content, not a blank
// background under a menu bar.
bool has_content(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    const int top = attributes.height / 8;
    XImage* image = XGetImage(display, window, 0, top, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height - top), AllPlanes, ZPixmap);
    if (!image) return false;
    bool varied = false;
    const unsigned long first = XGetPixel(image, 0, 0);
    if (image->bits_per_pixel == 32) {
        for (int y = 0; y < image->height && !varied; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x) {
                if ((row[x] & 0xffffff) != (first & 0xffffff)) {
                    varied = true;
                    break;
                }
            }
        }
    } else {
        for (int y = 0; y < image->height && !varied; y += 2)
            for (int x = 0; x < image->width && !varied; x += 2)
                varied = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return varied;
}

std::optional<Sample> launch(const std::string& path, const Options& options) {
    Display* display = XOpenDisplay(nullptr);
    for (int i = 0; i < 50 && !display; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = XOpenDisplay(nullptr);
    }
    if (!display) fail(std::string("the X server can't be reached at ") + getenv("DISPLAY"));
    XSetErrorHandler(&ignore_errors);
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error))
        fail("the X server has no Damage extension");
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    std::map<Window, Damage> damages;
    Window mapped = 0;
    std::optional<double> mapped_ms, content_ms;
    int blank_frames = 0;
    const int fd = ConnectionNumber(display);
    while (!content_ms && ms_since(start) < 15000) {
        if (!XPending(display)) {
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double at = ms_since(start);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            damages[event.xcreatewindow.window] =
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify && !mapped && damages.contains(event.xmap.window)) {
            mapped = event.xmap.window;
            mapped_ms = at;
        } else if (event.type == damage_event + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            XDamageSubtract(display, damage.damage, None, None);
            if (mapped && damage.drawable == mapped) {
                if (has_content(display, mapped))
                    content_ms = at;
                else
                    ++blank_frames;
            }
        }
    }
    XCloseDisplay(display);

    std::optional<Sample> sample;
    if (mapped_ms && content_ms) {
        std::this_thread::sleep_until(start + std::chrono::seconds(options.memory_at));
        const auto [rss, threads] = memory_of(pid);
        const auto [rss_all, pss_all] = family_memory_of(pid);
        const double cpu_before = cpu_ns_of(pid);
        std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
        const double cpu_after = cpu_ns_of(pid);
        sample = Sample{*mapped_ms, *content_ms,
                        rss,        rss_all,
                        pss_all,    static_cast<double>(threads),
                        0,          static_cast<double>(blank_frames)};
        if (options.idle_seconds > 0)
            sample->idle_cpu_percent =
                std::max(0.0, cpu_after - cpu_before) / (options.idle_seconds * 1e9) * 100;
    } else {
        std::fprintf(stderr, "startup_launcher: %s showed no %s\n", path.c_str(),
                     mapped_ms ? "content" : "window");
    }
    // The web engine's processes go with the program, not after it.
    const std::vector<pid_t> family = family_of(pid);
    for (size_t i = 1; i < family.size(); ++i) kill(family[i], SIGKILL);
    stop(pid);
    return sample;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--program") {
            options.program = value();
        } else if (arg == "--bare") {
            options.bare = value();
        } else if (arg == "--service") {
            options.service = value();
        } else if (arg == "--runs") {
            options.runs = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--idle") {
            options.idle_seconds = std::max(0, std::atoi(value().c_str()));
        } else if (arg == "--long-thread") {
            options.long_thread = std::max(0, std::atoi(value().c_str()));
        } else if (arg == "--memory-at") {
            options.memory_at = std::max(1, std::atoi(value().c_str()));
        } else {
            fail("unknown option " + arg);
        }
    }
    if (options.program.empty() || options.bare.empty()) fail("--program and --bare are needed");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);

    char home_template[] = "/tmp/velmora-startup-XXXXXX";
    const char* home = mkdtemp(home_template);
    if (!home) fail("no temporary home folder");
    setenv("HOME", home, 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        unsetenv(name);
    unsetenv("QT_QPA_PLATFORM");

    // A server of its own: -displayfd picks a free display number without racing other servers.
    const auto [server_pid, display] = spawn_for_line(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    setenv("DISPLAY", (":" + display).c_str(), 1);
    const auto [bus_pid, bus] =
        spawn_for_line({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    pid_t service_pid = 0;
    if (!options.service.empty()) {
        std::vector<std::string> args = {options.service, "--port", "0", "--key", "dev-key"};
        if (options.long_thread > 0) {
            args.push_back("--long-thread");
            args.push_back(std::to_string(options.long_thread));
        }
        auto [pid, url] = spawn_for_line(args);
        service_pid = pid;
        setenv("VELMORA_URL", url.c_str(), 1);
        setenv("VELMORA_API_KEY", "dev-key", 1);
    }

    std::vector<Sample> program, bare;
    const auto one = [&](const std::string& path, std::vector<Sample>* into) {
        if (auto sample = launch(path, options); sample && into) into->push_back(*sample);
    };
    one(options.program, nullptr);  // warm-up: disk caches, font caches
    one(options.bare, nullptr);
    for (int run = 0; run < options.runs; ++run) {
        // The order alternates, so that neither program always follows the other.
        if (run % 2 == 0) {
            one(options.program, &program);
            one(options.bare, &bare);
        } else {
            one(options.bare, &bare);
            one(options.program, &program);
        }
    }
    if (service_pid) stop(service_pid);
    stop(bus_pid);
    stop(server_pid);
    std::filesystem::remove_all(home);
    if (program.empty() || bare.empty()) fail("no launch gave its figures");

    const auto figure = [](const std::vector<Sample>& samples, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& s : samples) values.push_back(s.*field);
        return median(values);
    };
    std::printf("start-up and footprint: medians of %zu and %zu interleaved launches%s\n",
                program.size(), bare.size(),
                options.long_thread > 0 ? (", the program showing a thread of " +
                                           std::to_string(options.long_thread) + " turns")
                                              .c_str()
                                        : "");
    if (options.memory_at != 3)
        std::printf("resident memory read %d s after the fork\n", options.memory_at);
    std::printf("%-22s %16s %14s %8s\n", "", "velmora-desktop", "bare window", "ratio");
    const struct {
        const char* name;
        double Sample::*field;
        const char* unit;
        bool ratio;
    } rows[] = {
        {"window mapped", &Sample::mapped_ms, "ms", true},
        {"first content", &Sample::content_ms, "ms", true},
        {"resident memory", &Sample::rss_mb, "MB", true},
        {"  with helpers", &Sample::rss_with_helpers_mb, "MB", true},
        {"  proportional", &Sample::pss_with_helpers_mb, "MB", true},
        {"blank frames first", &Sample::blank_frames, "", false},
        {"threads", &Sample::threads, "", false},
        {"idle CPU (% of core)", &Sample::idle_cpu_percent, "%", false},
    };
    for (const auto& row : rows) {
        const double a = figure(program, row.field), b = figure(bare, row.field);
        std::printf("%-22s %13.*f %-2s %11.*f %-2s", row.name,
                    row.field == &Sample::idle_cpu_percent ? 3 : 1, a, row.unit,
                    row.field == &Sample::idle_cpu_percent ? 3 : 1, b, row.unit);
        if (row.ratio && b > 0) std::printf(" %7.2fx", a / b);
        std::printf("\n");
    }
    return 0;
}
