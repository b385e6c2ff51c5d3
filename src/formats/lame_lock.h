// One lock for the LAME calls that touch the library's process-wide data,
// so that MP3 readers and writers on several threads never meet there.
#pragma once

#include <mutex>
#include <shared_mutex>

namespace tarnwick {

// LAME 3.100 keeps state shared by every decoder and encoder of the process:
// - hip_decode1_headersB decodes into a static buffer and copies from it;
// - hip_decode_init marks the decoder's layer-3 tables ready before filling
//   them and refills the synthesis window table on every call;
// - lame_init_params refills the quantiser's global power tables for every
//   new encoder.
// Each of these calls is made with this lock held.
inline std::mutex& LameLock() {
  static std::mutex lock;
  return lock;
}

// The quantiser's power tables: lame_init_params rewrites them (exclusive)
// while every other encoder reads them in lame_encode_buffer and
// lame_encode_flush (shared), so encoders run side by side and a starting
// one waits only for the calls in flight.
inline std::shared_mutex& LameTablesLock() {
  static std::shared_mutex lock;
  return lock;
}

}  // namespace tarnwick
