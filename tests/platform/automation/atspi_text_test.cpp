#include "atspi_fixture.h"
