// Working storage that a thread keeps while it lives and hands on, when it ends, to the next thread
// that asks for storage of the same kind: threads of one pass of work after another then find their
// buffers already grown and their pages already mapped.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace vorn {

// The calling thread's storage of type T. Its contents are whatever its last user left; callers treat
// it as scratch.
template <class T>
T& threadStorage() {
    struct Shelf {
        std::mutex lock;
        std::vector<std::unique_ptr<T>> free;
    };
    // Never destroyed: threads that end during the program's exit still hand their storage back.
    static Shelf* const shelf = new Shelf;
    struct Holder {
        std::unique_ptr<T> held;
        Holder() {
            {
                const std::lock_guard<std::mutex> guard(shelf->lock);
                if (!shelf->free.empty()) {
                    held = std::move(shelf->free.back());
                    shelf->free.pop_back();
                }
            }
            if (!held) held = std::make_unique<T>();
        }
        ~Holder() {
            const std::lock_guard<std::mutex> guard(shelf->lock);
            shelf->free.push_back(std::move(held));
        }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;
    };
    thread_local Holder holder;
    return *holder.held;
}

}  // namespace vorn
