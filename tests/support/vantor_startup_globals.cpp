// What vantor's start-up unit defines for the rest of the program, for test binaries that
// link vantor's units without the program's entry point.
#include <pthread.h>

pthread_mutex_t msg_in_mutex = PTHREAD_MUTEX_INITIALIZER;
