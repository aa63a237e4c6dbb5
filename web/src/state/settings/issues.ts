import { assertNever } from '../../base/assertNever';
import { t } from '../texts';

/** Why the stored settings are not in use as they are. */
export type SettingsIssue =
  | { readonly kind: 'readFailed' }
  | { readonly kind: 'unavailable'; readonly code: string }
  | { readonly kind: 'corrupt'; readonly file: string }
  | { readonly kind: 'corruptNoBackup' }
  | { readonly kind: 'newer'; readonly schema: number };

export type IssueKind = SettingsIssue['kind'];

/** The issue's text in the active language. */
export function issueText(issue: SettingsIssue): string {
  switch (issue.kind) {
    case 'readFailed':
      return t('settings.issue.readFailed');
    case 'unavailable':
      return t('settings.issue.unavailable', { code: issue.code });
    case 'corrupt':
      return t('settings.issue.corrupt', { file: issue.file });
    case 'corruptNoBackup':
      return t('settings.issue.corruptNoBackup');
    case 'newer':
      return t('settings.issue.newer', { schema: issue.schema });
    default:
      return assertNever(issue, 'settings issue');
  }
}

/** Errors lose the user's changes; warnings only tell what happened. */
export function issueSeverity(issue: SettingsIssue): 'error' | 'warning' {
  switch (issue.kind) {
    case 'corrupt':
    case 'newer':
      return 'warning';
    case 'readFailed':
    case 'unavailable':
    case 'corruptNoBackup':
      return 'error';
    default:
      return assertNever(issue, 'settings issue');
  }
}

/** Only a file that could not be read at all may read fine a moment later. */
export function issueCanRetry(issue: SettingsIssue): boolean {
  switch (issue.kind) {
    case 'readFailed':
    case 'unavailable':
      return true;
    case 'corrupt':
    case 'corruptNoBackup':
    case 'newer':
      return false;
    default:
      return assertNever(issue, 'settings issue');
  }
}
