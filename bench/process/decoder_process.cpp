// Whole-process time of dddparser on every sample, as the host runs it: a
// new process, the download on standard input, the output discarded. Each
// sample is run in the keys folder (every signature checked) and in an empty
// folder (none), interleaved with /bin/true (a bare process start) so that
// all three see the same load. Prints the medians, the ratio to a bare start
// and how many times faster than the reference decoder's figures each is.
//   decoder_process [runs] [dddparser]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The reference decoder's whole-process medians measured on this machine, the
// lowest of each kind of download: a sample is held to the figure of its kind.
struct Kind {
    const char* name;
    double referenceMs;
};
const Kind kGen1Card{"Gen1 card", 33}, kGen2Card{"Gen2 card", 185}, kGen1Unit{"Gen1 unit", 79},
    kGen2v2Unit{"Gen2 v2 unit", 362};

const Kind& kindOf(const std::string& name) {
    if (name.find("gen2v2") != std::string::npos) return kGen2v2Unit;
    if (name.find("gen2") != std::string::npos) return kGen2Card;
    if (name.find("-vu-") != std::string::npos) return kGen1Unit;
    return kGen1Card;
}

// Wall time of one run in milliseconds; negative when it could not be started
// or did not exit 0.
double runOnce(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
               const std::string& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    const std::string parser = argc > 2 ? argv[2] : std::string(KV_BIN_DIR) + "/dddparser";
    const std::string samples = KV_SAMPLES_DIR, keys = KV_KEYS_DIR;
    if (!fs::is_directory(samples) || !fs::is_regular_file(fs::path(keys) / "pks1" / "EC_PK.bin")) {
        std::printf("samples or keys not found (%s, %s): skipped\n", samples.c_str(), keys.c_str());
        return 0;
    }
    char emptyTemplate[] = "/tmp/decoder_process.XXXXXX";
    if (!mkdtemp(emptyTemplate)) return 1;
    const std::string empty = emptyTemplate;

    struct Sample {
        std::string name, path, mode;
        std::vector<double> keys, none;
    };
    std::vector<Sample> list;
    for (const char* sub : {"card", "vu"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(fs::path(samples) / sub))
            if (e.path().extension() == ".ddd") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& p : files)
            list.push_back({p.stem().string(), p.string(), sub == std::string("card") ? "-card" : "-vu", {}, {}});
    }
    std::vector<double> bare;
    bool failed = false;
    for (int i = 0; i < runs; ++i)
        for (Sample& s : list) {
            const double t = runOnce("/bin/true", {}, "", ""), k = runOnce(parser, {s.mode}, keys, s.path),
                         n = runOnce(parser, {s.mode}, empty, s.path);
            if (t < 0 || k < 0 || n < 0) failed = true;
            bare.push_back(t);
            s.keys.push_back(k);
            s.none.push_back(n);
        }
    fs::remove(empty);
    if (failed) {
        std::fprintf(stderr, "a run failed to start or exited non-zero (%s)\n", parser.c_str());
        return 1;
    }
    const double start = median(bare);
    std::printf("%d runs each; /bin/true %.2f ms\n\n", runs, start);
    std::printf("%-32s %-13s %8s %8s %8s %9s %8s %8s\n", "sample", "kind", "keys ms", "none ms", "sigs ms",
                "x /bin/true", "ref ms", "x faster");
    bool allMet = true;
    for (const Sample& s : list) {
        const Kind& kind = kindOf(s.name);
        const double k = median(s.keys), n = median(s.none), faster = kind.referenceMs / k;
        allMet = allMet && faster >= 20;
        std::printf("%-32s %-13s %8.2f %8.2f %+8.2f %11.2f %8.0f %8.1f\n", s.name.c_str(), kind.name, k, n, k - n,
                    k / start, kind.referenceMs, faster);
    }
    std::printf("\ntarget: at least 20x faster than the reference with keys on every sample: %s\n",
                allMet ? "met" : "NOT met");
    return 0;
}
