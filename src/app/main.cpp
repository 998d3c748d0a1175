#include <cstdio>
int main() { std::fputs("internal: the front end is not built yet\n", stderr); return 1; }
