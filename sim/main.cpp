// TEMPORARY scaffolding: the simulator's entry point is written in this folder.
int main() { return 0; }
