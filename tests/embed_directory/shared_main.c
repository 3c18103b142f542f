/* c_set with the sets in a shared library, which exports sets_main alone. */
int sets_main(void);

int main(void) { return sets_main(); }
