/* The session API's header compiles as C and links against its library. */
#include "vq42xx.h"

int main(void) {
    struct vq42xx_identity identity;
    vq42xx_session session = 0;
    int (VQ42XX_CALL *close_function)(vq42xx_session) = vq42xx_close;
    if (VQ4210_WAVE_DC != 6 || VQ42XX_IDENTITY_FIELD != sizeof identity.model) return 1;
    return close_function(session) == VQ42XX_ERROR_INV_OBJECT ? 0 : 1;
}
