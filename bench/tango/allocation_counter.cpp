// A library to preload into a process (LD_PRELOAD) that counts its heap
// allocations: every malloc, calloc, realloc and aligned allocation, and so
// every operator new. When the variable VQ42XX_ALLOCATIONS names a folder, a
// thread of its own answers each file "ask" that appears there with the file
// "count" (the number so far, in decimal), so that a benchmark can take the
// count before and after what it measures. It allocates nothing itself.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<unsigned long long> allocations{0};
char ask_path[4096];
char count_path[4096];

void Answer() {
    const unsigned long long count = allocations.load();
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%llu\n", count);
    char written[4200];
    std::snprintf(written, sizeof written, "%s.new", count_path);
    const int file = open(written, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return;
    if (write(file, text, static_cast<std::size_t>(length)) == length) rename(written, count_path);
    close(file);
    unlink(ask_path);
}

void *Reporter(void *) {
    for (;;) {
        struct stat status;
        if (stat(ask_path, &status) == 0) Answer();
        usleep(1000);
    }
    return nullptr;
}

__attribute__((constructor)) void Start() {
    const char *folder = std::getenv("VQ42XX_ALLOCATIONS");
    if (folder == nullptr || *folder == '\0') return;
    std::snprintf(ask_path, sizeof ask_path, "%s/ask", folder);
    std::snprintf(count_path, sizeof count_path, "%s/count", folder);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Reporter, nullptr) == 0) pthread_detach(thread);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void *malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void *calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void *realloc(void *pointer, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void *memalign(std::size_t alignment, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void *aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void **pointer, std::size_t alignment, std::size_t size) {
    *pointer = memalign(alignment, size);
    return *pointer != nullptr ? 0 : ENOMEM;
}
}
