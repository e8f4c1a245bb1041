#pragma once

namespace quorvant::cp1251 {

// Where a run of block decoding stopped, in the input and in the output.
struct BlockProgress {
    const unsigned char* in;
    char* out;
};

// The ways of decoding blocks, from none (one character at a time throughout) to the widest.
enum class BlockDecoder { None, Ssse3, Avx2, Avx512 };

// The widest this processor runs.
BlockDecoder bestBlockDecoder();

// Makes decodeCyrillicBlocks use another way (one the processor runs), so that tests can
// check each against the others. The best is used until then.
void useBlockDecoder(BlockDecoder decoder);

// How many bytes the blocks of the way in use hold; 0 for none.
int blockBytes();

// Decodes blocks of 16 bytes or more that hold only ASCII and the two-byte forms of Cyrillic
// letters (all of U+0400..U+047F, or А..я alone with SSSE3), which is most of a Russian page,
// many characters at a time. Stops at the first character of a block that holds anything else
// (other letters, three-byte forms, broken sequences), or where no more than one block is
// left; the caller decodes from there one character at a time. The stop is always at a
// character's start.
//
// The output never runs ahead of the input (out - outStart <= in - inStart), so decoding in
// place is safe; every store stays within the block just read.
BlockProgress decodeCyrillicBlocks(const unsigned char* in, const unsigned char* end, char* out);

} // namespace quorvant::cp1251
