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
  }
}

/** Errors lose the user's changes; warnings only tell what happened. */
export function issueSeverity(issue: SettingsIssue): 'error' | 'warning' {
  return issue.kind === 'corrupt' || issue.kind === 'newer' ? 'warning' : 'error';
}

/** Only a file that could not be read at all may read fine a moment later. */
export function issueCanRetry(issue: SettingsIssue): boolean {
  return issue.kind === 'readFailed' || issue.kind === 'unavailable';
}
