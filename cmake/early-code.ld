/* Places the code that runs at every load and every call into another
 * library (_init, _fini, the PLT's stubs) before the kit's own code, where
 * the start-up code lies (KitOptions.cmake), rather than after its end: at
 * the end they cost a library a second 64 KiB of code read in at start. */
SECTIONS
{
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .plt : { *(.plt) }
} INSERT BEFORE .text;
