/* Control of the libftdi1 stand-in from in-process tests (link vconsole_ftdi_static in
 * place of libftdi1). */
#ifndef VCONSOLE_STANDIN_H
#define VCONSOLE_STANDIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Drops the virtual console and its adapter (contexts still open become closed ones) and
 * starts afresh from dir, as if the process had just started with VCONSOLE_DIR=dir:
 * the scenario is read again, call counts restart, state files are loaded at the next
 * open. dir may be NULL: defaults, nothing written. */
void vconsole_standin_reset(const char *dir);

#ifdef __cplusplus
}
#endif

#endif
