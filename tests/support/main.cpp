// The entry of every test binary: the tests run inside one application.
#include "support/app_environment.h"

#ifndef VENQUIL_TEST_WINDOW
#define VENQUIL_TEST_WINDOW 0
#endif

int main(int argc, char** argv) { return venquil::test::runTests(argc, argv, VENQUIL_TEST_WINDOW != 0); }
