// The cost floor of a whole run: a statically linked program that starts and ends at once.
int main() { return 0; }
