#include "app/run.h"

int main(int argc, char** argv) { return vorn::run(argc, argv); }
