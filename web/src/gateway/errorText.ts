import { assertNever } from '../base/assertNever';
import { t, type TextKey } from '../state/texts';
import type { GatewayErrorCode } from './gatewayError';

/** The text key for a gateway failure, chosen by its code. */
export function gatewayErrorKey(code: GatewayErrorCode): TextKey {
  switch (code) {
    case 'auth.invalid':
      return 'official.error.authInvalid';
    case 'auth.missing':
      return 'official.error.authMissing';
    case 'user.disabled':
      return 'official.error.userDisabled';
    case 'rate.limited':
      return 'official.error.rateLimited';
    case 'asr.busy':
      return 'official.error.asrBusy';
    case 'service.paused':
      return 'official.error.servicePaused';
    case 'model.not_allowed':
      return 'official.error.modelNotAllowed';
    case 'request.too_large':
      return 'official.error.requestTooLarge';
    case 'upstream.error':
    case 'upstream.timeout':
      return 'official.error.upstream';
    case 'request.invalid':
      return 'official.error.requestInvalid';
    case 'request.duplicate':
      return 'official.error.requestDuplicate';
    case 'not.found':
      return 'official.error.notFound';
    case 'internal.error':
      return 'official.error.internal';
    case 'client.outdated':
      return 'official.error.clientOutdated';
    case 'network':
    case 'timeout':
      return 'official.error.unreachable';
    case 'protocol':
      return 'official.error.protocol';
    case 'telemetry.invalid':
    case 'telemetry.quota':
    case 'aborted':
      return 'official.error.other';
    default:
      return assertNever(code, 'gateway error code');
  }
}

/** The text shown for a gateway failure, in the interface language. */
export function gatewayErrorText(code: GatewayErrorCode): string {
  return t(gatewayErrorKey(code));
}
