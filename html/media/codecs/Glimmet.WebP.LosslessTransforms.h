#pragma once
// The four transforms of the lossless stream, undone in place on 32-bit pixels
// A << 24 | R << 16 | G << 8 | B.

#include <cstdint>

namespace quenvail::html::lossless {

// The prediction of mode for a pixel from its neighbours; modes 0, 14 and 15 give opaque black.
uint32_t PredictPixel(int mode, uint32_t left, uint32_t top, uint32_t topLeft, uint32_t topRight);

// Adds the predictions back over width × height pixels; modes come from the sub-image of
// blocks of 2^bits pixels (mode in bits 8 to 11).
void UndoPredictorTransform(uint32_t* pixels, int width, int height, int bits, const uint32_t* modes);

// Adds the colour-transform deltas back; the elements come from the block sub-image.
void UndoCrossColorTransform(uint32_t* pixels, int width, int height, int bits, const uint32_t* elements);

// Adds green back to red and blue.
void UndoSubtractGreen(uint32_t* pixels, uint64_t count);

// Turns the coded colour table (each entry added to the one before it) into colours, in a
// table of 2^(8 >> bits) entries whose unused tail stays transparent black.
void DeltaDecodeColorTable(const uint32_t* coded, int colours, uint32_t* table);

// Expands width × height colour indices, bundled 2^bits to a coded pixel, through table into
// out (width × height pixels); in and out may not overlap unless bits is 0.
void UndoColorIndexingTransform(const uint32_t* packed, uint32_t* out, int width, int height, int bits,
                                const uint32_t* table);
// The same expansion keeping only each colour's green byte (the value an alpha plane
// carries), one byte per pixel: the whole pixels are never formed.
void ExpandColorIndicesToGreen(const uint32_t* packed, uint8_t* out, int width, int height, int bits,
                               const uint32_t* table);

}  // namespace quenvail::html::lossless
