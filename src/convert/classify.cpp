/*
 * Four message-step functions without parameters, whose empty bodies change no state.
 */
#include "convert/classify.h"

#include "convert/message_state.h"

void ClassifyMessage() {}
void MapCallsToNames() {}
void UpperCaseLine() {}
void ParseFidoAddress() {}
