// CP/M end-to-end: tools.

#include "cpm_session.h"
