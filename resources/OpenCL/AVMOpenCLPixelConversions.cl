// GPU pixel conversions: planar Y'CbCr and 16-bit planar RGB to 8-bit ARGB, OpenCL C 1.2.
// Every kernel writes W x H ARGB pixels with rows back to back, alpha 255 and R, G, B by the
// integer video-range decode; 16-bit samples are read byte by byte (little-endian), so rows may
// start at any address. Scalars after W are the row paddings the host computed.

inline uchar clamp8(int v) { return v < 0 ? (uchar)0 : (uchar)min(v >> 8, 255); }

inline void decode(__global uchar* o, int y, int cb, int cr)
{
    const int u = cb - 128, v = cr - 128, l = 298 * y - 4640;
    o[0] = (uchar)255;
    o[1] = clamp8(l + 409 * v);
    o[2] = clamp8(l - 100 * u - 208 * v);
    o[3] = clamp8(l + 516 * u);
}

inline int ten(__global const uchar* p) { return (((int)p[0] | ((int)p[1] << 8)) & 0x3FF) >> 2; }
inline int high(__global const uchar* p) { return (int)p[1]; }

__kernel void YUV444_10Bit_Planar_To_ARGB_8Bit_Interleaved_CL_1D(__global const uchar* Y, __global const uchar* Cb,
    __global const uchar* Cr, __global uchar* out, int W, int pad)
{
    const int r = get_global_id(0);
    const size_t row = (size_t)r * (size_t)(2 * W + pad);
    for (int x = 0; x < W; ++x) {
        const size_t at = row + 2 * (size_t)x;
        decode(out + ((size_t)r * W + x) * 4, ten(Y + at), ten(Cb + at), ten(Cr + at));
    }
}

__kernel void YUV444_10Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D(__global const uchar* Y, __global const uchar* Cb,
    __global const uchar* Cr, __global uchar* out, int W, int pad)
{
    const int x = get_global_id(0), r = get_global_id(1);
    const size_t at = (size_t)r * (size_t)(2 * W + pad) + 2 * (size_t)x;
    decode(out + ((size_t)r * W + x) * 4, ten(Y + at), ten(Cb + at), ten(Cr + at));
}

__kernel void YUV422_10Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D(__global const uchar* Y, __global const uchar* Cb,
    __global const uchar* Cr, __global uchar* out, int W, int padLuma, int padChroma)
{
    const int k = get_global_id(0), r = get_global_id(1);
    const size_t luma = (size_t)r * (size_t)(2 * W + padLuma) + 4 * (size_t)k;
    const size_t chroma = (size_t)r * (size_t)(W + padChroma) + 2 * (size_t)k;
    const int cb = ten(Cb + chroma), cr = ten(Cr + chroma);
    __global uchar* o = out + ((size_t)r * W + 2 * (size_t)k) * 4;
    decode(o, ten(Y + luma), cb, cr);
    decode(o + 4, ten(Y + luma + 2), cb, cr);
}

inline void pairFrom8Bit(__global const uchar* Y, __global const uchar* Cb, __global const uchar* Cr,
    __global uchar* out, int W, int padLuma, int padChroma, int k, int r, int chromaRow)
{
    const size_t luma = (size_t)r * (size_t)(W + padLuma) + 2 * (size_t)k;
    const size_t chroma = (size_t)chromaRow * (size_t)(W / 2 + padChroma) + (size_t)k;
    __global uchar* o = out + ((size_t)r * W + 2 * (size_t)k) * 4;
    decode(o, Y[luma], Cb[chroma], Cr[chroma]);
    decode(o + 4, Y[luma + 1], Cb[chroma], Cr[chroma]);
}

__kernel void YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D(__global const uchar* Y, __global const uchar* Cb,
    __global const uchar* Cr, __global uchar* out, int W, int padLuma, int padChroma)
{
    const int k = get_global_id(0), r = get_global_id(1);
    pairFrom8Bit(Y, Cb, Cr, out, W, padLuma, padChroma, k, r, r);
}

__kernel void YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D(__global const uchar* Y, __global const uchar* Cb,
    __global const uchar* Cr, __global uchar* out, int W, int padLuma, int padChroma)
{
    const int k = get_global_id(0), r = get_global_id(1);
    pairFrom8Bit(Y, Cb, Cr, out, W, padLuma, padChroma, k, r, r / 2);
}

__kernel void YUV411_8Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D(__global const uchar* Y, __global const uchar* Cb,
    __global const uchar* Cr, __global uchar* out, int W, int padLuma, int padChroma)
{
    const int g = get_global_id(0), r = get_global_id(1);
    const size_t luma = (size_t)r * (size_t)(W + padLuma) + 4 * (size_t)g;
    const size_t chroma = (size_t)r * (size_t)(W / 4 + padChroma) + (size_t)g;
    __global uchar* o = out + ((size_t)r * W + 4 * (size_t)g) * 4;
    for (int i = 0; i < 4; ++i) {
        decode(o + 4 * i, Y[luma + i], Cb[chroma], Cr[chroma]);
    }
}

__kernel void RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D(__global const uchar* R, __global const uchar* G,
    __global const uchar* B, __global uchar* out, int W)
{
    const int x = get_global_id(0), r = get_global_id(1);
    const size_t at = ((size_t)r * W + x) * 2;
    __global uchar* o = out + ((size_t)r * W + x) * 4;
    o[0] = (uchar)255;
    o[1] = (uchar)high(R + at);
    o[2] = (uchar)high(G + at);
    o[3] = (uchar)high(B + at);
}
