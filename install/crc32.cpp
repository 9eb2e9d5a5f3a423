#include "install/crc32.h"

#include <cpuid.h>
#include <immintrin.h>
#include <zlib.h>

namespace tessaly {
namespace {

#define CARRY_LESS __attribute__((target("pclmul,sse4.1")))

// x * k, both halves, folded onto the next 16 bytes.
CARRY_LESS __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

CARRY_LESS __m128i load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Folding by carry-less multiplication (Gopal et al., "Fast CRC Computation
// for Generic Polynomials Using PCLMULQDQ Instruction", Intel, 2009), in the
// bit-reflected domain of the ZIP polynomial 0xEDB88320. The constants are
// x^n mod P(x) for the fold distances, then P(x) and its Barrett quotient.
// Takes and answers the register as it is inside the CRC, without the
// inversions before and after; `size` is a multiple of 16, at least 64.
CARRY_LESS std::uint32_t fold_crc(const unsigned char* bytes, std::size_t size,
                                  std::uint32_t crc) {
    const __m128i fold_by_four = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i fold_by_one = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i fold_to_64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low_32_of_each = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(bytes + 16);
    __m128i x3 = load(bytes + 32);
    __m128i x4 = load(bytes + 48);
    bytes += 64;
    size -= 64;
    for (; size >= 64; bytes += 64, size -= 64) {
        x1 = fold(x1, fold_by_four, load(bytes));
        x2 = fold(x2, fold_by_four, load(bytes + 16));
        x3 = fold(x3, fold_by_four, load(bytes + 32));
        x4 = fold(x4, fold_by_four, load(bytes + 48));
    }
    x1 = fold(x1, fold_by_one, x2);
    x1 = fold(x1, fold_by_one, x3);
    x1 = fold(x1, fold_by_one, x4);
    for (; size >= 16; bytes += 16, size -= 16) x1 = fold(x1, fold_by_one, load(bytes));

    // 128 bits to 64, then Barrett reduction to 32.
    __m128i x2r = _mm_clmulepi64_si128(x1, fold_by_one, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low_32_of_each), fold_to_64, 0x00), x2r);
    x2r = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low_32_of_each), barrett, 0x10), low_32_of_each);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(x2r, barrett, 0x00));
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool has_carry_less_multiply() {
    static const bool has = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) && (ecx & bit_SSE4_1);
    }();
    return has;
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
    if (size >= 64 && has_carry_less_multiply()) {
        const std::size_t folded = size & ~std::size_t{15};
        crc = ~fold_crc(bytes, folded, ~crc);
        bytes += folded;
        size -= folded;
    }
    return static_cast<std::uint32_t>(::crc32_z(crc, bytes, size));
}

std::uint32_t crc32_append(std::uint32_t crc, std::uint32_t next_crc, std::uint32_t next_size) {
    return static_cast<std::uint32_t>(::crc32_combine(crc, next_crc, static_cast<z_off_t>(next_size)));
}

}  // namespace tessaly
