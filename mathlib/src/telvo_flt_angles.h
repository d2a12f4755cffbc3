/* Float angle constants of the FLT trigonometric families. The _HI parts are
 * the angles rounded to float, the _LO parts the rounding errors, so that
 * (PI_HI - y) - PI_LO is pi - y with the float error of pi removed. */
#ifndef TELVO_FLT_ANGLES_H
#define TELVO_FLT_ANGLES_H

#define TELVO_PI2_HI 1.5707963705062866f    /* 0x3FC90FDB */
#define TELVO_PI2_LO 4.371138828673793e-08f /* 0x333BBD2E */
#define TELVO_PI_HI 3.1415927410125732f     /* 0x40490FDB */
#define TELVO_PI_LO 8.742277657347586e-08f  /* 0x33BBBD2E */
#define TELVO_PI4 0.785398185253143f        /* 0x3F490FDB */
#define TELVO_3PI4 2.356194496154785f       /* 0x4016CBE4 */
#define TELVO_2PI 6.2831854820251465f       /* 0x40C90FDB */

#endif
