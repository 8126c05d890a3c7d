/* A library that calls a function no library defines: loading it binds that
 * call at once or at its first use, as the loader is asked. */
void zv_nowhere(void);

int zv_answer(void) { return 42; }

void zv_call_nowhere(void) { zv_nowhere(); }
