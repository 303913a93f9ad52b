#include "frontend/cgi_parameters.h"
