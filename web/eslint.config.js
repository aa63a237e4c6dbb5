import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Layers of src/, lowest first. A file may import only from its own layer and the
// layers below it, so logic stays testable without a DOM and React stays in views.
// base/ holds what every layer shares (the error base, exhaustiveness); app/ wires
// the stores, the host and the page together at start.
const LOGIC = ['asr', 'gateway', 'live', 'llm', 'notes', 'translate', 'glossary', 'retrieval', 'telemetry', 'app'];
const LAYERS = [
  { name: 'base', dirs: ['base'] },
  { name: 'bridge', dirs: ['bridge'] },
  { name: 'state', dirs: ['state'] },
  { name: 'logic', dirs: LOGIC },
  { name: 'views', dirs: ['views'] },
];

// Relative specifiers climb out of the importing folder and name a top-level
// folder of src/ right after the last "../".
const intoDirs = (dirs) => `^(\\.\\./)+(${dirs.join('|')})(/|$)`;

const REACT_PACKAGES = { regex: '^(react|react-dom|lucide-react)(/|$)', message: 'Only views/ may use React.' };
const ZUSTAND_REACT = { name: 'zustand', message: "Stores use 'zustand/vanilla'; only views bind them to React." };

function layerRules(index) {
  const above = LAYERS.slice(index + 1);
  const patterns = above.length === 0 ? [] : [{
    regex: intoDirs(above.flatMap((layer) => layer.dirs)),
    message: `${LAYERS[index].name} must not import from ${above.map((layer) => layer.name).join(', ')}.`,
  }];
  if (index < LAYERS.length - 1) patterns.push(REACT_PACKAGES);
  // bridge/ talks to the host only and keeps no stores.
  const paths = index < LAYERS.length - 1 ? [ZUSTAND_REACT] : [];
  return { 'no-restricted-imports': ['error', { patterns, paths }] };
}

// Stores and logic run in tests and, later, in workers: no page globals. Only the
// bridge (the page's own address and token) and the views touch the page.
const PAGE_GLOBALS = ['window', 'document', 'navigator', 'location', 'history', 'localStorage', 'sessionStorage']
  .map((name) => ({ name, message: 'Stores and logic have no DOM; take what you need as an argument.' }));
const NO_DOM_DIRS = ['base', 'state', ...LOGIC];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: {
        project: ['./tsconfig.json', './tsconfig.node.json'],
        tsconfigRootDir: import.meta.dirname,
      },
      globals: { ...globals.browser },
    },
    rules: {
      '@typescript-eslint/consistent-type-imports': ['error', { fixStyle: 'inline-type-imports' }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      eqeqeq: ['error', 'smart'],
    },
  },
  {
    files: ['src/**/*.tsx', 'src/views/**/*.ts'],
    ...reactHooks.configs.flat['recommended-latest'],
  },
  ...LAYERS.map((layer, index) => ({
    files: layer.dirs.map((dir) => `src/${dir}/**/*.{ts,tsx}`),
    rules: layerRules(index),
  })),
  {
    files: NO_DOM_DIRS.map((dir) => `src/${dir}/**/*.ts`),
    rules: { 'no-restricted-globals': ['error', ...PAGE_GLOBALS] },
  },
  {
    files: ['eslint.config.js'],
    ...tseslint.configs.disableTypeChecked,
    languageOptions: { ...tseslint.configs.disableTypeChecked.languageOptions, globals: { ...globals.node } },
  },
);
