#pragma once

namespace quorvant::cp1251 {

// Where a run of block decoding stopped, in the input and in the output.
struct BlockProgress {
    const unsigned char* in;
    char* out;
};

// The ways of decoding blocks, from none (one character at a time throughout) to the widest.
enum class BlockDecoder { None, Ssse3, Avx2 };

// The widest this processor runs.
BlockDecoder bestBlockDecoder();

// Makes decodeCyrillicBlocks use another way (one the processor runs), so that tests can
// check each against the others. The best is used until then.
void useBlockDecoder(BlockDecoder decoder);

// Decodes 16-byte (or 32-byte) blocks that hold only ASCII and the two-byte forms of А..я (U+0410..U+044F),
// which is most of a Russian page, many characters at a time. Stops at the first block that
// holds anything else (other letters, three-byte forms, broken sequences) or when no more
// than 16 bytes are left; the caller decodes from there one character at a time. The stop is
// always at a character's start.
//
// The output never runs ahead of the input (out - outStart <= in - inStart), so decoding in
// place is safe; every store stays within the block just read.
BlockProgress decodeCyrillicBlocks(const unsigned char* in, const unsigned char* end, char* out);

} // namespace quorvant::cp1251
