// CP/M end-to-end: bdos.

#include "cpm_session.h"
