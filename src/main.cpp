// Entry point. The run driver is not wired up yet.
int main() { return 0; }
