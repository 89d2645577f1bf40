// kuvo: the game and its command line.
#include <cstdio>
int main(int argc, char** argv) { std::puts("kuvo"); return 0; }
