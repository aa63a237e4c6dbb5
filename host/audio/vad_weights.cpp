#include "audio/vad_weights.h"

// The build passes the path of the extracted blob; the assembler copies the
// file into read-only data, so no generated source of a megabyte of numbers
// has to be compiled.
#ifndef VORN_VAD_WEIGHTS_PATH
#error "VORN_VAD_WEIGHTS_PATH must name the extracted weights blob"
#endif

asm(".pushsection .rodata.vorn_vad_weights, \"a\"\n"
    ".balign 64\n"
    ".globl vorn_vad_weights_begin\n"
    ".hidden vorn_vad_weights_begin\n"
    "vorn_vad_weights_begin:\n"
    ".incbin \"" VORN_VAD_WEIGHTS_PATH
    "\"\n"
    ".globl vorn_vad_weights_end\n"
    ".hidden vorn_vad_weights_end\n"
    "vorn_vad_weights_end:\n"
    ".popsection\n");

extern "C" {
extern const std::byte vorn_vad_weights_begin[];
extern const std::byte vorn_vad_weights_end[];
}

namespace vorn::audio {

std::span<const std::byte> embedded_vad_weights() {
  return {vorn_vad_weights_begin, vorn_vad_weights_end};
}

}  // namespace vorn::audio
