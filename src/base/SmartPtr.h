// The program's owning pointers: single owner of an object (ownership moves on copy), single
// owner of an array, and a reference-counted shared owner.
#pragma once

#include <cstdint>

// Single owner of one object. Copying from a non-constant pointer hands ownership over, so a
// pointer passed by value moves into the callee.
template <typename T>
class my_unique_ptr {
  public:
    explicit my_unique_ptr(T* p = nullptr) : ptr_(p) {}
    my_unique_ptr(my_unique_ptr& other) : ptr_(other.release()) {}
    my_unique_ptr(my_unique_ptr&& other) noexcept : ptr_(other.release()) {}
    my_unique_ptr& operator=(my_unique_ptr& other) {
        if (&other != this) reset(other.release());
        return *this;
    }
    ~my_unique_ptr() { delete ptr_; }

    void reset(T* q = nullptr) {
        if (q == ptr_) return;
        T* old = ptr_;
        ptr_ = q;
        delete old;
    }
    T* release() {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }

  private:
    T* ptr_;
};

// Single owner of one array made with new[].
template <typename T>
class my_unique_ptr_array {
  public:
    explicit my_unique_ptr_array(T* p = nullptr) : ptr_(p) {}
    my_unique_ptr_array(const my_unique_ptr_array&) = delete;
    my_unique_ptr_array& operator=(const my_unique_ptr_array&) = delete;
    ~my_unique_ptr_array() { delete[] ptr_; }

    T* get() const { return ptr_; }
    void reset(T* q = nullptr) {
        if (q == ptr_) return;
        T* old = ptr_;
        ptr_ = q;
        delete[] old;
    }

  private:
    T* ptr_;
};

// Shared owner with a count on the heap. Every holder of one object points to the same count;
// a default-constructed or reset pointer has a count of its own even when it holds nothing.
// The count is not atomic: copies of one pointer are made and dropped in one thread at a time.
template <typename T>
class my_shared_ptr {
  public:
    my_shared_ptr() : ptr_(nullptr), count_(new std::uint32_t(1)) {}
    my_shared_ptr(const my_shared_ptr& other) : ptr_(other.ptr_), count_(other.count_) {
        ++*count_;
    }
    my_shared_ptr& operator=(const my_shared_ptr& other) {
        if (&other != this && other.count_ != count_) {
            release();
            ptr_ = other.ptr_;
            count_ = other.count_;
            ++*count_;
        }
        return *this;
    }
    ~my_shared_ptr() { release(); }

    void reset(T* p) {
        std::uint32_t* fresh = new std::uint32_t(1);
        release();
        ptr_ = p;
        count_ = fresh;
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    std::uint32_t use_count() const { return *count_; }

  private:
    // Drops this holder's share; the last one deletes the object and the count. The caller
    // overwrites or drops both fields afterwards.
    void release() {
        if (--*count_ == 0) {
            delete ptr_;
            delete count_;
        }
        ptr_ = nullptr;
        count_ = nullptr;
    }

    T* ptr_;
    std::uint32_t* count_;
};
