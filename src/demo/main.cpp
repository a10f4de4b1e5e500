// quelmdemo: the demo. Everything it shows and plays comes from the data
// pack appended to this program; it reads no command line and no
// configuration.
#include "demo/demo.h"

int main() { return demoMain(); }
