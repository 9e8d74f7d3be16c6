// Cost of one native call through each JNI bridge beside a direct call of the same client-library
// query in the same run: a Java virtual machine started through the invocation API, the bridge
// loaded as the virtual machine loads it, and the real libvantor and libkelsid answering from
// loopback servers on their fixed ports (run it while no server program and no test holds them).
// It works in the build-time working directory, as the programs and the libraries do (a freshly
// loaded library reads its INI there): configure the benchmark tree with a PELVORIA_HOME of its
// own. The libraries and sample INI files it puts there are removed at the end; the bridges' day
// logs stay.
// Two bridge rows per query: the real path, where nothing else holds the client library, so the
// bridge's load and unload at every call map, relocate and initialise it afresh (as under a Java
// cash register); and with the library held loaded by another handle, where they only count a
// reference. The direct calls go to a copy of the library in a directory of its own, so that they
// never hold the file the bridge loads.
// Prints a table: nanoseconds per call and the ratio bridge / direct.
#include <dlfcn.h>
#include <jni.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/WorkDir.h"
#include "bench/LoopbackServer.h"
#include "pelvoria_config.h"

namespace {

constexpr int kDefaultCalls = 2000;
constexpr int kRounds = 10;
// The measured paths.
enum Path {
    KELSID_DIRECT,
    KELSID_FRESH,
    KELSID_HELD,
    VANTOR_DIRECT,
    VANTOR_FRESH,
    VANTOR_HELD,
    kPaths
};
constexpr unsigned kBacklog = 64;
constexpr unsigned kKelsidPort = 30000;
constexpr unsigned kVantorPort = 30101;
constexpr std::size_t kPathJniSize = 150;
constexpr int kStateChars = 8;
const char kTicket[] = "0123456789";

using Clock = std::chrono::steady_clock;

JNIEnv* startJava() {
    JavaVMOption options[] = {{const_cast<char*>("-Xmx64m"), nullptr}};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 1;
    args.options = options;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    return env;
}

// Copies a library of the build tree into dir.
std::string copyInto(const std::string& dir, const std::string& file) {
    std::filesystem::copy_file(std::string(PELVORIA_BUILD_DIR) + "/" + file, dir + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
    return dir + "/" + file;
}

// Loads the library file; points its exported directory (named dirSymbol) at home.
void* loadPointingAt(const std::string& file, const std::string& home, const char* dirSymbol) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    char* path = static_cast<char*>(dlsym(handle, dirSymbol));
    if (path != nullptr && home.size() < kPathJniSize) std::strcpy(path, home.c_str());
    return handle;
}

// The build-time working directory, made when missing; what the benchmark put there is removed
// at the end.
class BenchHome {
  public:
    BenchHome() {
        std::error_code failed;
        std::filesystem::create_directories(PELVORIA_HOME_DIR, failed);
        if (!failed && WorkDir::setForTests(PELVORIA_HOME_DIR)) path_ = PELVORIA_HOME_DIR;
    }
    ~BenchHome() {
        if (path_.empty()) return;
        std::error_code ignored;
        for (const char* file :
             {"libkelsid.so", "libvantor.so", "libkelsid-jni.so", "libvantor-jni.so",
              "EMV_didazizo.ini", "QX7_MU_ricariche.ini", "direct"})
            std::filesystem::remove_all(path_ + "/" + file, ignored);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Call>
double nanosPerCall(int calls, Call call) {
    const auto start = Clock::now();
    for (int k = 0; k < calls; ++k) call();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

jcharArray textArray(JNIEnv* env, const char* text) {
    const jsize n = static_cast<jsize>(std::strlen(text));
    jcharArray array = env->NewCharArray(n);
    for (jsize k = 0; k < n; ++k) {
        const jchar c = static_cast<unsigned char>(text[k]);
        env->SetCharArrayRegion(array, k, 1, &c);
    }
    return array;
}

void row(const char* name, const char* path, double direct, double bridged) {
    std::printf("%-24s %-14s %12.0f %12.0f %8.2f\n", name, path, direct, bridged, bridged / direct);
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : kDefaultCalls;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: %s [calls, default %d]\n", argv[0], kDefaultCalls);
        return 2;
    }
    const BenchHome home;
    JNIEnv* env = startJava();
    if (home.path().empty() || env == nullptr) {
        std::fprintf(stderr, "no working directory or no Java virtual machine\n");
        return 1;
    }
    const bench::LoopbackServer kelsid(kBacklog, "ECR;0001;GST;0123456789;0;105;00", kKelsidPort);
    const bench::LoopbackServer vantor(kBacklog, "ECR;0001;25;;0;105;00", kVantorPort);

    // The sample configurations (no debug log), so that the libraries read their INI files.
    for (const char* ini : {"EMV_didazizo.ini", "QX7_MU_ricariche.ini"})
        std::filesystem::copy_file(std::string(PELVORIA_SOURCE_DIR) + "/sample/" + ini,
                                   home.path() + "/" + ini,
                                   std::filesystem::copy_options::overwrite_existing);

    // What the bridges load: the client libraries in the working directory, held by no one.
    const std::string kelsidFile = copyInto(home.path(), "libkelsid.so");
    const std::string vantorFile = copyInto(home.path(), "libvantor.so");
    // The direct calls' own copies, another file of the same library.
    const std::string directDir = home.path() + "/direct";
    std::filesystem::create_directory(directDir);
    void* libkelsid = loadPointingAt(copyInto(directDir, "libkelsid.so"), home.path(), "path");
    void* libvantor = loadPointingAt(copyInto(directDir, "libvantor.so"), home.path(), "path");
    void* kelsidJni =
        loadPointingAt(copyInto(home.path(), "libkelsid-jni.so"), home.path(), "pathJNI");
    void* vantorJni =
        loadPointingAt(copyInto(home.path(), "libvantor-jni.so"), home.path(), "pathJNI");
    if (!libkelsid || !libvantor || !kelsidJni || !vantorJni) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    using KelsidState = int (*)(int, const char*, char*);
    using VantorState = int (*)(const char*, char*);
    using KelsidNative = jint (*)(JNIEnv*, jclass, jint, jcharArray, jcharArray);
    using VantorNative = jint (*)(JNIEnv*, jclass, jcharArray, jcharArray);
    const auto kelsidState = reinterpret_cast<KelsidState>(dlsym(libkelsid, "GetStato"));
    const auto vantorState = reinterpret_cast<VantorState>(dlsym(libvantor, "GetStatoRicarica"));
    const auto kelsidNative = reinterpret_cast<KelsidNative>(
        dlsym(kelsidJni, "Java_torvinek_pelvoria_nativeInterface_LibPelvoria_GetStato"));
    const auto vantorNative = reinterpret_cast<VantorNative>(dlsym(
        vantorJni, "Java_torvinek_pelvoria_nativeInterface_LibPelvoriaRicariche_GetStatoRicarica"));

    char state[kStateChars] = {};
    jcharArray ticket = textArray(env, kTicket);
    jcharArray cassa = textArray(env, "0001");
    jcharArray out = env->NewCharArray(kStateChars);
    int results = 0;
    const auto kelsidDirect = [&] { results |= kelsidState(1, kTicket, state); };
    const auto vantorDirect = [&] { results |= vantorState("0001", state); };
    const auto kelsidBridge = [&] { results |= kelsidNative(env, nullptr, 1, ticket, out); };
    const auto vantorBridge = [&] { results |= vantorNative(env, nullptr, cassa, out); };

    // The paths take turns in short rounds, each figure the median of its rounds, so that a
    // change of the machine's load weighs on all of them alike.
    const int perRound = calls / kRounds > 0 ? calls / kRounds : 1;
    std::vector<double> times[kPaths];
    for (int round = 0; round < kRounds; ++round) {
        times[KELSID_DIRECT].push_back(nanosPerCall(perRound, kelsidDirect));
        times[KELSID_FRESH].push_back(nanosPerCall(perRound, kelsidBridge));
        times[VANTOR_DIRECT].push_back(nanosPerCall(perRound, vantorDirect));
        times[VANTOR_FRESH].push_back(nanosPerCall(perRound, vantorBridge));
        // The same bridge calls while another handle keeps the bridges' files loaded.
        void* heldKelsid = loadPointingAt(kelsidFile, home.path(), "path");
        void* heldVantor = loadPointingAt(vantorFile, home.path(), "path");
        if (!heldKelsid || !heldVantor) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
        times[KELSID_HELD].push_back(nanosPerCall(perRound, kelsidBridge));
        times[VANTOR_HELD].push_back(nanosPerCall(perRound, vantorBridge));
        dlclose(heldKelsid);
        dlclose(heldVantor);
    }
    if (results != 0) std::fprintf(stderr, "a query failed: the ports may be taken\n");

    std::printf("%d state queries per path in %d rounds; ns per call, median of the rounds\n",
                perRound * kRounds, kRounds);
    std::printf("%-24s %-14s %12s %12s %8s\n", "query", "bridge path", "direct", "bridge", "ratio");
    row("kelsid GetStato", "fresh load", median(times[KELSID_DIRECT]), median(times[KELSID_FRESH]));
    row("kelsid GetStato", "library held", median(times[KELSID_DIRECT]),
        median(times[KELSID_HELD]));
    row("vantor GetStatoRicarica", "fresh load", median(times[VANTOR_DIRECT]),
        median(times[VANTOR_FRESH]));
    row("vantor GetStatoRicarica", "library held", median(times[VANTOR_DIRECT]),
        median(times[VANTOR_HELD]));
    return results == 0 ? 0 : 1;
}
