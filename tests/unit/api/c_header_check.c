/* The exported header compiles as C and links against the shared library. */
#include "vq4210-4220.h"

int main(void) {
    enum vq4210_WaveType wave = VQ4210_WAVE_DC;
    int (VQ4210_CALL *close_function)(void) = vq4210_close;
    if (wave != 6 || VQ4210_ARB_POINTS != 16384 || VQ4210_EDGE_FALL != 2) return 1;
    return close_function();
}
