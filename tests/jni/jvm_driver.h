// A Java virtual machine started in a C++ test program through the invocation API, and the JNI
// bridges loaded as the virtual machine would load them: the bridges' natives are then called
// directly with real Java arrays, in-process (so that the sanitizer builds watch the bridge code).
#pragma once

#include <jni.h>

#include <string>

// The exported name of a native of each bridge class, as the virtual machine looks it up.
#define KELSID(name) "Java_torvinek_pelvoria_nativeInterface_LibPelvoria_" name
#define RICARICHE(name) "Java_torvinek_pelvoria_nativeInterface_LibPelvoriaRicariche_" name
#define GIFTCARD(name) "Java_torvinek_pelvoria_nativeInterface_LibPelvoriaGiftCard_" name

namespace jnitest {

// The process's virtual machine, started at the first call; the calling thread is attached.
JNIEnv* javaEnv();

// A bridge of the build tree, loaded with its own symbol scope, its pathJNI pointed at dir.
class LoadedBridge {
  public:
    LoadedBridge(const std::string& fileName, const std::string& dir);
    ~LoadedBridge();
    LoadedBridge(const LoadedBridge&) = delete;
    LoadedBridge& operator=(const LoadedBridge&) = delete;

    void* symbol(const char* name) const;
    // A native of the bridge as a function of the given type.
    template <typename Function>
    Function native(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }
    // Calls the native name with env, no class and args, as the virtual machine does.
    template <typename... Args>
    jint call(JNIEnv* env, const char* name, Args... args) const {
        using Native = jint (*)(JNIEnv*, jclass, Args...);
        return native<Native>(name)(env, nullptr, args...);
    }

  private:
    void* handle_;
};

// Java arrays: of length n filled with c, holding text, and the content of one (U+0000 shown as
// "\0"; a null array as "(null)").
jcharArray filledArray(JNIEnv* env, jsize n, jchar c);
jcharArray textArray(JNIEnv* env, const std::string& text);
std::string shown(JNIEnv* env, jcharArray array);

// True when an exception of the named class is pending; it is cleared either way.
bool takeException(JNIEnv* env, const char* className);

// The local references of one call of a native, released at the end of the scope.
class LocalFrame {
  public:
    static constexpr jint kCapacity = 512;
    explicit LocalFrame(JNIEnv* env) : env_(env) { env_->PushLocalFrame(kCapacity); }
    ~LocalFrame() { env_->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

  private:
    JNIEnv* env_;
};

}  // namespace jnitest
