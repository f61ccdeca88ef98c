// How many frames the program's windows have presented on the X server, all windows together:
// one for every Present that sent pixels. Counted for the benchmarks, which compare the frame
// rates of magnifiers (bench/cpu); a relaxed atomic add a frame costs nothing that shows.
#pragma once

#include <atomic>
#include <cstdint>

namespace kit::x11 {

inline std::atomic<uint64_t> gFramesPresented{0};

inline void count_frame_presented() { gFramesPresented.fetch_add(1, std::memory_order_relaxed); }
inline uint64_t frames_presented() { return gFramesPresented.load(std::memory_order_relaxed); }

}  // namespace kit::x11
