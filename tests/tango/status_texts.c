/* Prints the session API's name and text of each status given as an
 * argument, one line each: the name, a tab, the text. The Tango server's
 * tests compare its refusals with them. */
#include <stdio.h>
#include <stdlib.h>

#include "vq42xx.h"

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const int status = (int)strtol(argv[i], NULL, 10);
        printf("%s\t%s\n", vq42xx_status_name(status), vq42xx_status_text(status));
    }
    return 0;
}
