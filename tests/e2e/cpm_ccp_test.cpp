// CP/M end-to-end: ccp.

#include "cpm_session.h"
