#include "install/deflate_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

// The hot loop's helpers must melt into it, or its state would live in memory.
#define ALWAYS_INLINE __attribute__((always_inline))

namespace tessaly {
namespace {

constexpr std::size_t kHistory = 32 * 1024;  // the farthest a match reaches back
constexpr std::size_t kSpan = 128 * 1024;    // new output decoded between two slides of the history
// A symbol that starts before the end of a span writes at most 258 bytes, and
// copying a match 8 bytes at a time runs up to 7 bytes past its end.
constexpr std::size_t kMargin = 272;
constexpr std::size_t kFullBuffer = kHistory + kSpan + kMargin;

constexpr const char* kInvalid = "invalid compressed data";
constexpr const char* kTruncated = "compressed data ends too early";

// One entry of a decoding table, looked up by the next input bits.
struct Code {
    std::uint16_t value = 0;  // literal, base of a length or distance, or where a subtable starts
    std::uint8_t bits = 0;    // code bits to drop
    std::uint8_t info = 0;    // a kind below, or the count of extra bits of a length or distance
};
constexpr std::uint8_t kLiteral = 0x80;
constexpr std::uint8_t kEndOfBlock = 0x40;
constexpr std::uint8_t kSubtable = 0x20;  // | the subtable's index bits
constexpr std::uint8_t kInvalidCode = 0x10;
constexpr std::uint8_t kKindMask = 0xF0;

constexpr unsigned kLitLenBits = 10;
constexpr unsigned kDistBits = 8;
constexpr unsigned kCodeLenBits = 7;
constexpr unsigned kMaxCodeBits = 15;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                     33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLenOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

Code literal_length_code(unsigned symbol) {
    if (symbol < 256) return {static_cast<std::uint16_t>(symbol), 0, kLiteral};
    if (symbol == 256) return {0, 0, kEndOfBlock};
    if (symbol - 257 < kLengthBase.size()) return {kLengthBase[symbol - 257], 0, kLengthExtra[symbol - 257]};
    return {0, 0, kInvalidCode};
}

Code distance_code(unsigned symbol) {
    if (symbol < kDistBase.size()) return {kDistBase[symbol], 0, kDistExtra[symbol]};
    return {0, 0, kInvalidCode};
}

Code code_length_code(unsigned symbol) { return {static_cast<std::uint16_t>(symbol), 0, 0}; }

constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) table[byte] |= static_cast<std::uint8_t>((byte >> bit & 1) << (7 - bit));
    }
    return table;
}();

// The code's `bits` low bits in reverse order (codes are at most 15 bits).
unsigned reversed(unsigned code, unsigned bits) {
    const unsigned sixteen = kReversedBytes[code & 0xFF] << 8 | kReversedBytes[code >> 8 & 0xFF];
    return sixteen >> (16 - bits);
}

// Builds the canonical Huffman decoding table for the code lengths: a primary
// table indexed by `primary` bits, then subtables for longer codes. False for
// an over-subscribed set of lengths, and for an incomplete one unless it is a
// single code of one bit (which a distance or literal code may be); a set
// without any code decodes nothing but invalid codes.
template <std::size_t Capacity, class SymbolCode>
bool build_table(const std::uint8_t* lengths, unsigned count, unsigned primary, SymbolCode symbol_code,
                 bool single_code_allowed, std::array<Code, Capacity>& table) {
    std::array<unsigned, kMaxCodeBits + 1> per_length{};
    for (unsigned symbol = 0; symbol < count; ++symbol) ++per_length[lengths[symbol]];
    per_length[0] = 0;
    unsigned longest = kMaxCodeBits;
    while (longest > 0 && per_length[longest] == 0) --longest;

    const Code invalid{0, 1, kInvalidCode};
    int left = 1;
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
        left = left * 2 - static_cast<int>(per_length[length]);
        if (left < 0) return false;
    }
    // A complete code fills every entry by itself; an incomplete one leaves gaps that must decode as invalid.
    if (left > 0) std::fill_n(table.begin(), std::size_t{1} << primary, invalid);
    if (longest == 0) return true;
    if (left > 0 && !(single_code_allowed && longest == 1)) return false;

    // Symbols sorted by code length, then by value: the canonical order of their codes.
    std::array<unsigned, kMaxCodeBits + 2> offset{};
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) offset[length + 1] = offset[length] + per_length[length];
    std::array<std::uint16_t, 288> sorted{};
    for (unsigned symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0) sorted[offset[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
    const unsigned codes = offset[kMaxCodeBits + 1];

    std::array<unsigned, kMaxCodeBits + 1> remaining = per_length;
    const unsigned primary_mask = (1u << primary) - 1;
    unsigned code = 0;
    unsigned previous_length = 0;
    std::size_t next_subtable = std::size_t{1} << primary;
    std::size_t subtable = 0;
    unsigned subtable_bits = 0;
    unsigned open_prefix = ~0u;
    for (unsigned i = 0; i < codes; ++i) {
        const unsigned symbol = sorted[i];
        const unsigned length = lengths[symbol];
        if (i > 0) code = (code + 1) << (length - previous_length);
        previous_length = length;
        const unsigned bits_first = reversed(code, length);  // deflate sends a code's first bit first
        Code entry = symbol_code(symbol);
        if (length <= primary) {
            entry.bits = static_cast<std::uint8_t>(length);
            for (unsigned at = bits_first; at <= primary_mask; at += 1u << length) table[at] = entry;
        } else {
            const unsigned prefix = bits_first & primary_mask;
            if (prefix != open_prefix) {
                // A new subtable, wide enough for every code that shares this prefix.
                subtable_bits = length - primary;
                int room = 1 << subtable_bits;
                while (subtable_bits + primary < longest) {
                    room -= static_cast<int>(remaining[subtable_bits + primary]);
                    if (room <= 0) break;
                    ++subtable_bits;
                    room <<= 1;
                }
                subtable = next_subtable;
                next_subtable += std::size_t{1} << subtable_bits;
                if (next_subtable > Capacity) return false;
                table[prefix] = {static_cast<std::uint16_t>(subtable), static_cast<std::uint8_t>(primary),
                                 static_cast<std::uint8_t>(kSubtable | subtable_bits)};
                open_prefix = prefix;
            }
            const unsigned sub_length = length - primary;
            entry.bits = static_cast<std::uint8_t>(sub_length);
            for (unsigned at = bits_first >> primary; at < (1u << subtable_bits); at += 1u << sub_length) {
                table[subtable + at] = entry;
            }
        }
        --remaining[length];
    }
    return true;
}

std::uint64_t load_little_endian_64(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;  // x86-64 and ARM64 Windows are little-endian
}

// The input, read through a bit buffer whose low `count` bits come next.
struct BitReader {
    const std::uint8_t* in;
    const std::uint8_t* end;
    std::uint64_t buffer = 0;
    unsigned count = 0;
    unsigned zero_bytes_past_end = 0;

    // Tops the buffer up to at least 56 bits. Past the end of the input it
    // feeds zero bytes, and fails once a bit of them has been used.
    bool refill() {
        if (end - in >= 8) {
            // The bits above `count` are always the input's next ones, so OR-ing a whole word is right.
            buffer |= load_little_endian_64(in) << count;
            in += (63 - count) >> 3;
            count |= 56;
            return true;
        }
        if (overrun()) return false;
        while (count <= 56) {
            if (in < end) {
                buffer |= std::uint64_t{*in++} << count;
            } else {
                ++zero_bytes_past_end;
            }
            count += 8;
        }
        return true;
    }
    bool overrun() const { return count < zero_bytes_past_end * 8; }
    // Bits past the end of the input may look like any fault: there, the data ended too early.
    Status fault() const { return failure(overrun() ? kTruncated : kInvalid); }

    unsigned peek(unsigned bits) const { return static_cast<unsigned>(buffer & ((std::uint64_t{1} << bits) - 1)); }
    void drop(unsigned bits) {
        buffer >>= bits;
        count -= bits;
    }
    unsigned take(unsigned bits) {
        const unsigned value = peek(bits);
        drop(bits);
        return value;
    }

    // Gives the whole bytes still in the buffer back to the input, at a byte boundary.
    void rewind_to_byte() {
        drop(count & 7);
        in -= count / 8 - zero_bytes_past_end;
        buffer = 0;
        count = 0;
        zero_bytes_past_end = 0;
    }
};

}  // namespace

struct DeflateDecoder::State {
    enum class Block { Header, Stored, Huffman, Finished };

    BitReader bits;

    // Output: the history, then new output from `delivered` to `position`.
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t size = 0;
    std::size_t position = 0;
    std::size_t delivered = 0;

    Block block = Block::Header;
    bool final_block = false;
    DeflateDecoder::End end = DeflateDecoder::End::FinalBlock;
    std::size_t stored_left = 0;
    bool tables_are_fixed = false;
    std::array<Code, (1u << kLitLenBits) + 3072> literal_lengths;
    std::array<Code, (1u << kDistBits) + 1024> distances;

    State(std::string_view compressed, std::uint64_t expected_size, DeflateDecoder::End end) {
        restart(compressed, expected_size, end);
    }

    // Starts on new data, keeping the output buffer when it is large enough.
    void restart(std::string_view compressed, std::uint64_t expected_size, DeflateDecoder::End new_end) {
        const auto* first = reinterpret_cast<const std::uint8_t*>(compressed.data());
        bits = BitReader{first, first + compressed.size()};
        const std::size_t wanted = expected_size + kMargin + 1 < kFullBuffer
                                       ? static_cast<std::size_t>(expected_size) + kMargin + 1
                                       : kFullBuffer;
        if (!out || size < wanted) {
            out.reset(new std::uint8_t[wanted]);
            size = wanted;
        }
        position = delivered = 0;
        block = Block::Header;
        final_block = false;
        end = new_end;
        stored_left = 0;
    }

    std::size_t limit() const { return size - kMargin; }

    // Makes room for a span of output once everything decoded has been handed out.
    void make_room() {
        if (position < limit()) return;
        if (size < kFullBuffer) {
            std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[kFullBuffer]);
            std::memcpy(larger.get(), out.get(), position);
            out = std::move(larger);
            size = kFullBuffer;
            if (position < limit()) return;
        }
        std::memmove(out.get(), out.get() + position - kHistory, kHistory);
        position = delivered = kHistory;
    }

    // Decodes until a span is full or the data ends.
    Status decode() {
        make_room();
        while (position < limit()) {
            switch (block) {
                case Block::Header:
                    if (auto header = read_block_header(); !header) return header;
                    break;
                case Block::Stored:
                    if (auto copied = copy_stored(); !copied) return copied;
                    break;
                case Block::Huffman:
                    if (auto decoded = decode_huffman(); !decoded) return decoded;
                    break;
                case Block::Finished:
                    return {};
            }
        }
        return {};
    }

    Status read_block_header() {
        if (final_block) {
            block = Block::Finished;
            return bits.overrun() ? failure(kTruncated) : Status{};
        }
        if (end == DeflateDecoder::End::Flush && input_used_up_at_byte_boundary()) {
            block = Block::Finished;
            return {};
        }
        if (!bits.refill()) return failure(kTruncated);
        final_block = bits.take(1) != 0;
        if (final_block && end == DeflateDecoder::End::Flush) return bits.fault();
        switch (bits.take(2)) {
            case 0:
                return start_stored();
            case 1:
                return use_fixed_tables();
            case 2:
                return read_dynamic_tables();
            default:
                return bits.fault();
        }
    }

    // Between blocks, with every bit of the input used: the stream that this
    // input was cut from goes on with a block header at the next byte, exactly
    // where the next segment starts.
    bool input_used_up_at_byte_boundary() const {
        return bits.count == 0 && bits.in == bits.end && bits.zero_bytes_past_end == 0;
    }

    Status start_stored() {
        bits.drop(bits.count & 7);  // to the next byte boundary
        if (!bits.refill() || bits.overrun()) return failure(kTruncated);
        const unsigned length = bits.take(16);
        const unsigned complement = bits.take(16);
        if (bits.overrun()) return failure(kTruncated);
        if (length != (~complement & 0xFFFF)) return bits.fault();
        bits.rewind_to_byte();
        stored_left = length;
        block = Block::Stored;
        return {};
    }

    Status copy_stored() {
        const std::size_t count =
            std::min({stored_left, limit() - position, static_cast<std::size_t>(bits.end - bits.in)});
        std::memcpy(out.get() + position, bits.in, count);
        bits.in += count;
        position += count;
        stored_left -= count;
        if (stored_left == 0) {
            block = Block::Header;
        } else if (bits.in == bits.end) {
            return failure(kTruncated);
        }
        return {};
    }

    Status use_fixed_tables() {
        block = Block::Huffman;
        if (tables_are_fixed) return {};
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        std::array<std::uint8_t, 32> distance_lengths;
        distance_lengths.fill(5);
        build_table(lengths.data(), 288, kLitLenBits, literal_length_code, true, literal_lengths);
        build_table(distance_lengths.data(), 32, kDistBits, distance_code, true, distances);
        tables_are_fixed = true;
        return {};
    }

    Status read_dynamic_tables() {
        if (!bits.refill()) return failure(kTruncated);
        const unsigned literal_count = bits.take(5) + 257;
        const unsigned distance_count = bits.take(5) + 1;
        const unsigned code_length_count = bits.take(4) + 4;
        if (literal_count > 286 || distance_count > 30) return bits.fault();

        std::array<std::uint8_t, 19> code_length_lengths{};
        for (unsigned i = 0; i < code_length_count; ++i) {
            if (!bits.refill()) return failure(kTruncated);
            code_length_lengths[kCodeLenOrder[i]] = static_cast<std::uint8_t>(bits.take(3));
        }
        std::array<Code, 1u << kCodeLenBits> code_lengths;
        if (!build_table(code_length_lengths.data(), 19, kCodeLenBits, code_length_code, false, code_lengths)) {
            return bits.fault();
        }

        std::array<std::uint8_t, 286 + 30> lengths{};
        const unsigned total = literal_count + distance_count;
        for (unsigned i = 0; i < total;) {
            if (!bits.refill()) return failure(kTruncated);
            const Code code = code_lengths[bits.peek(kCodeLenBits)];
            if (code.info & kInvalidCode) return bits.fault();
            bits.drop(code.bits);
            if (code.value < 16) {
                lengths[i++] = static_cast<std::uint8_t>(code.value);
                continue;
            }
            std::uint8_t repeated = 0;
            unsigned times = 0;
            if (code.value == 16) {
                if (i == 0) return bits.fault();
                repeated = lengths[i - 1];
                times = 3 + bits.take(2);
            } else if (code.value == 17) {
                times = 3 + bits.take(3);
            } else {
                times = 11 + bits.take(7);
            }
            if (i + times > total) return bits.fault();
            std::fill_n(lengths.begin() + i, times, repeated);
            i += times;
        }
        if (bits.overrun()) return failure(kTruncated);
        if (lengths[256] == 0) return bits.fault();  // a block must be able to end
        tables_are_fixed = false;
        if (!build_table(lengths.data(), literal_count, kLitLenBits, literal_length_code, true, literal_lengths) ||
            !build_table(lengths.data() + literal_count, distance_count, kDistBits, distance_code, true, distances)) {
            return bits.fault();
        }
        block = Block::Huffman;
        return {};
    }

    // The hot loop. It works on local copies of the reader's state and the
    // position, which stores through the output pointer could otherwise alias
    // (the compiler would keep them in memory), and writes them back whenever
    // it leaves or calls the reader. One refill per symbol holds the longest
    // literal/length code with its extra bits and the longest distance code
    // with its own (48 bits); a second literal fits in what is left.
    Status decode_huffman() {
        std::uint8_t* const output = out.get();
        const std::size_t end = limit();
        const std::uint8_t* const in_end = bits.end;
        std::size_t at = position;
        const std::uint8_t* in = bits.in;
        std::uint64_t buffer = bits.buffer;
        unsigned count = bits.count;
        const auto store = [&]() ALWAYS_INLINE {
            bits.in = in;
            bits.buffer = buffer;
            bits.count = count;
            position = at;
        };
        const auto refill = [&]() ALWAYS_INLINE {
            if (in_end - in >= 8) {
                buffer |= load_little_endian_64(in) << count;
                in += (63 - count) >> 3;
                count |= 56;
                return true;
            }
            store();
            const bool refilled = bits.refill();
            in = bits.in;
            buffer = bits.buffer;
            count = bits.count;
            return refilled;
        };
        const auto drop = [&](unsigned n) ALWAYS_INLINE {
            buffer >>= n;
            count -= n;
        };
        const auto peek = [&](unsigned n) ALWAYS_INLINE { return static_cast<unsigned>(buffer & ((std::uint64_t{1} << n) - 1)); };
        const auto next_literal_length = [&]() ALWAYS_INLINE {
            Code code = literal_lengths[peek(kLitLenBits)];
            if (code.info & kSubtable) {
                drop(kLitLenBits);
                code = literal_lengths[code.value + peek(code.info & 0x0F)];
            }
            return code;
        };
        const auto fault = [&]() ALWAYS_INLINE {
            store();
            return bits.fault();
        };

        while (at < end) {
            if (!refill()) return failure(kTruncated);
            Code code = next_literal_length();
            if (code.info & kLiteral) {
                drop(code.bits);
                output[at++] = static_cast<std::uint8_t>(code.value);
                code = next_literal_length();
                if (code.info & kLiteral) {
                    drop(code.bits);
                    output[at++] = static_cast<std::uint8_t>(code.value);
                    continue;
                }
                if (!refill()) return failure(kTruncated);
            }
            drop(code.bits);
            if (code.info & kKindMask) {
                if (code.info & kEndOfBlock) {
                    block = Block::Header;
                    store();
                    return {};
                }
                return fault();
            }
            const unsigned length = code.value + peek(code.info);
            drop(code.info);

            Code distance = distances[peek(kDistBits)];
            if (distance.info & kSubtable) {
                drop(kDistBits);
                distance = distances[distance.value + peek(distance.info & 0x0F)];
            }
            drop(distance.bits);
            if (distance.info & kKindMask) return fault();
            const std::size_t back = distance.value + peek(distance.info);
            drop(distance.info);
            if (back > at) return fault();
            copy_match(output + at, back, length);
            at += length;
        }
        store();
        return {};
    }

    static void copy_match(std::uint8_t* to, std::size_t back, unsigned length) {
        const std::uint8_t* from = to - back;
        if (back >= 8) {
            // Each word reads only bytes written before it; the last may run 7 bytes into the margin.
            for (unsigned i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
        } else if (back == 1) {
            std::memset(to, *from, length);
        } else {
            for (unsigned i = 0; i < length; ++i) to[i] = from[i];
        }
    }
};

DeflateDecoder::DeflateDecoder(std::string_view compressed, std::uint64_t expected_size, End end)
    : state_(std::make_unique<State>(compressed, expected_size, end)) {}
DeflateDecoder::~DeflateDecoder() = default;
DeflateDecoder::DeflateDecoder(DeflateDecoder&&) noexcept = default;
DeflateDecoder& DeflateDecoder::operator=(DeflateDecoder&&) noexcept = default;

void DeflateDecoder::restart(std::string_view compressed, std::uint64_t expected_size, End end) {
    state_->restart(compressed, expected_size, end);
}

Result<std::size_t> DeflateDecoder::read(char* buffer, std::size_t capacity) {
    State& s = *state_;
    while (s.delivered == s.position && s.block != State::Block::Finished) {
        if (auto decoded = s.decode(); !decoded) return failure(decoded.error());
    }
    const std::size_t count = std::min(capacity, s.position - s.delivered);
    std::memcpy(buffer, s.out.get() + s.delivered, count);
    s.delivered += count;
    return count;
}

}  // namespace tessaly
