// The moc of the scripted services is built once, here, for every test.
#include "support/scripted_sign_in.h"
