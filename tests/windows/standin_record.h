// What the stand-in visa32.dll recorded, as the Windows host tests read it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vq::test {

// Every byte the stand-in received since the last call.
inline std::string TakeWritten() {
    using TakeWrittenFunction = unsigned(__stdcall *)(char *, unsigned);
    auto take = reinterpret_cast<TakeWrittenFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("visa32.dll"), "standin_take_written")));
    if (take == nullptr) return "<stand-in not loaded>";
    std::vector<char> bytes(64 * 1024);
    return std::string(bytes.data(), take(bytes.data(), static_cast<unsigned>(bytes.size())));
}

}  // namespace vq::test
