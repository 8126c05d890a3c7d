/* What the recording main library saw in the last signing call. */
#ifndef FAKE_MAIN_H
#define FAKE_MAIN_H

#include "peltoapi.h"

typedef struct FakeCall {
    char function[64];
    char in[512];
    char out[512];
    int index;
    int page;
    int anchor;
    int x, y, width, height;
    char reason[256];
    char location[256];
    char signer[256];
    int sessionGiven;
    int showLayer;
    int bgPresent;
    char bgImage[2048];
    int recsGiven;
    int nrecs;
    PeltoFormFieldRecord recs[8];
    int hash;
    char tsUrl[512]; /* the last address setTsServerUrl took, "(null)" for NULL */
    int tsCalls;     /* calls of setTsServerUrl */
    int tsResult;    /* what setTsServerUrl returns */
    int result; /* what the next signing call returns */
} FakeCall;

#endif
