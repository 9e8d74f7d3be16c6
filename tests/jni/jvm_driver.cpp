// The invocation-API virtual machine of the bridge tests and the loading of a bridge.
#include "jni/jvm_driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/test_home.h"

// The virtual machine handles SIGSEGV itself (null checks, safepoints): the address sanitizer
// must leave that signal to it.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "handle_segv=0:allow_user_segv_handler=1";
}

// The virtual machine is never destroyed: what it holds at exit is no leak of the code under
// test, whose own leaks the check still reports.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:libjvm.so\nleak:libjava.so\n";
}

namespace jnitest {

namespace {
constexpr std::size_t kPathJniSize = 150;
}

JNIEnv* javaEnv() {
    static JavaVM* vm = nullptr;
    static JNIEnv* env = nullptr;
    if (vm == nullptr) {
        // No attach mechanism: with -Xrs the machine would otherwise start its attach listener
        // thread at once, on a socket named after the pid in the shared /tmp (each test world
        // has the same pids), which it closes at exit behind that thread's back.
        JavaVMOption options[] = {{const_cast<char*>("-Xmx64m"), nullptr},
                                  {const_cast<char*>("-Xcheck:jni"), nullptr},
                                  {const_cast<char*>("-Xrs"), nullptr},
                                  {const_cast<char*>("-XX:+DisableAttachMechanism"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = sizeof options / sizeof options[0];
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
            ADD_FAILURE() << "no Java virtual machine";
            std::abort();
        }
    }
    return env;
}

LoadedBridge::LoadedBridge(const std::string& fileName, const std::string& dir)
    : handle_(dlopen((testsupport::buildDir() + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        ADD_FAILURE() << dlerror();
        return;
    }
    char* pathJni = static_cast<char*>(symbol("pathJNI"));
    if (pathJni != nullptr && dir.size() < kPathJniSize) std::strcpy(pathJni, dir.c_str());
}

LoadedBridge::~LoadedBridge() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* LoadedBridge::symbol(const char* name) const {
    void* address = handle_ == nullptr ? nullptr : dlsym(handle_, name);
    if (address == nullptr) ADD_FAILURE() << "bridge lacks " << name;
    return address;
}

jcharArray filledArray(JNIEnv* env, jsize n, jchar c) {
    jcharArray array = env->NewCharArray(n);
    std::vector<jchar> chars(static_cast<std::size_t>(n), c);
    if (n > 0) env->SetCharArrayRegion(array, 0, n, chars.data());
    return array;
}

jcharArray textArray(JNIEnv* env, const std::string& text) {
    const jsize n = static_cast<jsize>(text.size());
    jcharArray array = env->NewCharArray(n);
    std::vector<jchar> chars(text.begin(), text.end());
    if (n > 0) env->SetCharArrayRegion(array, 0, n, chars.data());
    return array;
}

std::string shown(JNIEnv* env, jcharArray array) {
    if (array == nullptr) return "(null)";
    const jsize n = env->GetArrayLength(array);
    std::vector<jchar> chars(static_cast<std::size_t>(n));
    if (n > 0) env->GetCharArrayRegion(array, 0, n, chars.data());
    std::string text;
    for (jchar c : chars)
        text += c == 0 ? std::string("\\0") : std::string(1, static_cast<char>(c));
    return text;
}

bool takeException(JNIEnv* env, const char* className) {
    jthrowable pending = env->ExceptionOccurred();
    if (pending == nullptr) return false;
    env->ExceptionClear();
    jclass wanted = env->FindClass(className);
    return wanted != nullptr && env->IsInstanceOf(pending, wanted);
}

}  // namespace jnitest
