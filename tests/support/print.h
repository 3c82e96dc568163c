// Lets GoogleTest print Qt texts in failure messages.
#pragma once

#include "support/qt_print.h"
